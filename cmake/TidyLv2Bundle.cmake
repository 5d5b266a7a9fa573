# Run after the framework has written an LV2 bundle's Turtle files:
#   cmake -DBUNDLE=<dir> -P TidyLv2Bundle.cmake
# Corrects the statements that the LV2 validator rejects, so that hosts which validate their
# plug-ins accept the bundle. Every correction keeps what the statement was meant to say.
# (Turtle is full of semicolons, so the text is never passed around as a CMake list.)
cmake_minimum_required(VERSION 3.22)

if(NOT BUNDLE)
    message(FATAL_ERROR "TidyLv2Bundle.cmake needs -DBUNDLE=<dir>")
endif()

file(READ "${BUNDLE}/dsp.ttl" dsp)
# The maintainer and release belong to a project; a plug-in is one only when it says so.
string(REPLACE "\ta lv2:Plugin ;" "\ta lv2:Plugin , doap:Project ;" dsp "${dsp}")
# Port properties describe ports: the parameters keep their scale points, which is what hosts
# read to show choice names.
string(REGEX REPLACE "\tlv2:portProperty lv2:enumeration[^\n]*\n" "" dsp "${dsp}")
# The presets store the program number under a property the bundle has to define.
if(NOT dsp MATCHES "plug:Program")
    string(APPEND dsp "\nplug:Program\n\ta rdf:Property ;\n\trdfs:label \"Program\" ;\n"
                      "\trdfs:comment \"The index of the program that a preset selects.\" .\n")
endif()
file(WRITE "${BUNDLE}/dsp.ttl" "${dsp}")

file(READ "${BUNDLE}/ui.ttl" ui)
# No-user-resize is a feature, not extension data; the options interface is extension data,
# not a feature.
string(REPLACE "\t\tui:noUserResize ,\n" "" ui "${ui}")
string(REPLACE "\t\topts:interface ,\n\t\topts:options ;" "\t\topts:options ;" ui "${ui}")
file(WRITE "${BUNDLE}/ui.ttl" "${ui}")
