# The program's arguments: --help, --version and the others.
velnordm_driven_test(arguments_test STARTS velnordm DEFINITIONS VELNORDM_VERSION="${PROJECT_VERSION}")
