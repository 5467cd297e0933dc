# The Debian packages that build the programs (build_packages) and, with
# those, run the suite under g++ (suite_packages): the ones the README names
# for a user (its blocks "recipe: packages" and "recipe: test-packages"),
# read from there, so that CI installs what a user is told to and the list
# is written once. For the CI steps; sourced, not run, from the top of the
# tree.
TAVO_SOURCE=$PWD
. tests/recipes/lib.sh
build_packages=$(readme_packages packages | tr '\n' ' ')
suite_packages="$build_packages $(readme_packages test-packages | tr '\n' ' ')"
