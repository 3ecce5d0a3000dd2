// AddressSanitizer's defaults for the libFuzzer targets, however they are
// started.  The quarantine that holds freed blocks back (to catch a use after
// free) is measured in the bytes asked for, while each block takes at least
// its redzones and header: with the targets' many small blocks (a piece, a
// pair, a guard), the default 256 MB of quarantine held gigabytes and the
// process grew towards its memory limit.  A smaller one still catches a use
// soon after the free, which is where the engines' buffers would be misused.
extern "C" const char *__asan_default_options() {
    return "quarantine_size_mb=16";
}
