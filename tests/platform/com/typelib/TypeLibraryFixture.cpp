// A library that only carries type-library resources.
extern "C" __attribute__((visibility("default"))) int VlTypeLibraryFixture() { return 1; }
