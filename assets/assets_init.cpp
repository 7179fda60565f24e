// The resources of this library are registered by the object files that qt_add_resources adds to it.
