/* A small shared library whose only content of interest is its version data (or none). */
__attribute__((visibility("default"))) int version_fixture(void) { return 1; }
