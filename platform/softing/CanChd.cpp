// The Softing common helper library. Its users only check that it can be loaded before the
// adapter library; it needs no entry point of its own.
