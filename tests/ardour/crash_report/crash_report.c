// Preloaded into Ardour's processes by the Ardour checks: a fatal signal writes the
// signal, the module of the faulting instruction and each frame's module and symbol to
// standard error, then ends the process as the signal would. The checks tell a crash in
// one of our bundles from one in Ardour's own code by those module names.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <execinfo.h>
#include <signal.h>
#include <string.h>
#include <ucontext.h>
#include <unistd.h>

static void put(const char* text) {
  size_t left = strlen(text);
  while (left > 0) {
    const ssize_t wrote = write(STDERR_FILENO, text, left);
    if (wrote <= 0) return;
    text += wrote;
    left -= (size_t)wrote;
  }
}

static void put_number(int value) {
  char digits[16];
  int n = 0;
  unsigned v = value < 0 ? 0u : (unsigned)value;
  do {
    digits[n++] = (char)('0' + v % 10);
    v /= 10;
  } while (v > 0 && n < (int)sizeof digits);
  char text[17];
  for (int i = 0; i < n; ++i) text[i] = digits[n - 1 - i];
  text[n] = '\0';
  put(text);
}

static void put_place(const char* label, void* address) {
  Dl_info info;
  put(label);
  if (dladdr(address, &info) != 0 && info.dli_fname != NULL) {
    put(info.dli_fname);
    put(" ");
    put(info.dli_sname != NULL ? info.dli_sname : "?");
  } else {
    put("?");
  }
  put("\n");
}

static void on_fatal(int sig, siginfo_t* info, void* context) {
  (void)info;
  put("\nbrovane-crash: signal ");
  put_number(sig);
  put("\n");
  const ucontext_t* uc = (const ucontext_t*)context;
  if (uc != NULL) put_place("brovane-crash-at: ", (void*)uc->uc_mcontext.gregs[REG_RIP]);
  void* frames[64];
  const int count = backtrace(frames, 64);
  for (int i = 0; i < count; ++i) put_place("brovane-crash-frame: ", frames[i]);
  signal(sig, SIG_DFL);
  raise(sig);
}

__attribute__((constructor)) static void install_crash_report(void) {
  // backtrace loads its unwinder on first use; do it now, not in a crashed process.
  void* warm[2];
  backtrace(warm, 2);
  static char stack[64 * 1024];
  stack_t alternate = {.ss_sp = stack, .ss_size = sizeof stack, .ss_flags = 0};
  sigaltstack(&alternate, NULL);
  struct sigaction action;
  memset(&action, 0, sizeof action);
  action.sa_sigaction = on_fatal;
  action.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&action.sa_mask);
  const int fatal[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
  for (size_t i = 0; i < sizeof fatal / sizeof fatal[0]; ++i) sigaction(fatal[i], &action, NULL);
}
