// A line's ledger module of another build, as an older package leaves it:
// a shared object whose entry point has another name than the one this
// build asks for.
extern "C" __attribute__((visibility("default"))) int srom_open_line_ledger_v0() {
  return 0;
}
