# The README as it is installed beside the other documents of a Linux
# install: its links to the changelog and the licence point at the files
# installed in their place (changelog.gz, copyright). The pictures it
# shows are installed under the same names as in the source (docs/pictures/).
#
#   cmake -DINPUT=README.md -DOUTPUT=README.md -P cmake/installed-readme.cmake

file(READ "${INPUT}" text)
string(REPLACE "](CHANGELOG.md)" "](changelog.gz)" text "${text}")
string(REPLACE "](LICENSE)" "](copyright)" text "${text}")
file(WRITE "${OUTPUT}" "${text}")
