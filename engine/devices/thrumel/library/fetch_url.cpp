#include "engine/devices/thrumel/library/fetch_url.hpp"

#include <curl/curl.h>
#include <openssl/crypto.h>

#include <algorithm>
#include <mutex>
#include <new>

#include "platform/files.hpp"
#include "platform/folders.hpp"

namespace brovane::thrumel {
namespace fetch_url_detail {

constexpr std::size_t kChunkBytes = 65536;
constexpr long kConnectTimeoutSeconds = 10;
constexpr long kMaxRedirects = 5;

// One download's state, shared by the callbacks and fetch_http. The flags record why on_body
// stopped, since curl itself reports only a write error.
struct Transfer {
  const FetchProgress* progress = nullptr;
  std::uint64_t max_bytes = 0;
  std::uint64_t total = 0;
  bool headers_seen = false;
  bool too_big = false;
  std::uint64_t stopped_at = 0;  // bytes received when the download was stopped
  bool out_of_memory = false;
  std::string body;
};

// The "content-length" rule: visible ASCII or tabs, an optional "+", decimal digits that
// fit in 64 bits; anything else counts as not announced.
std::uint64_t content_length(std::string_view v) {
  while (!v.empty() && (v.front() == ' ' || v.front() == '\t')) v.remove_prefix(1);
  while (!v.empty() && (v.back() == ' ' || v.back() == '\t' || v.back() == '\r' || v.back() == '\n')) v.remove_suffix(1);
  for (char c : v) {
    if (c != '\t' && (c < 0x21 || c > 0x7e)) return 0;
  }
  if (v.starts_with('+')) v.remove_prefix(1);
  if (v.empty()) return 0;
  std::uint64_t n = 0;
  for (char c : v) {
    if (c < '0' || c > '9') return 0;
    const std::uint64_t d = static_cast<std::uint64_t>(c - '0');
    // Tests before multiplying, so n never wraps. With n at 1844674407370955161, a next digit of 5
    // gives exactly UINT64_MAX and passes, while 6 makes the result 0.
    if (n > (UINT64_MAX - d) / 10) return 0;
    n = n * 10 + d;
  }
  return n;
}

std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
  auto& t = *static_cast<Transfer*>(user);
  const std::string_view line(data, size * count);
  if (line.starts_with("HTTP/")) {
    // Without the reset, a redirect's own length would stand as the total for a final response
    // that announces none.
    t.total = 0;  // a new response (after a redirect)
    t.headers_seen = true;
  } else if (const auto colon = line.find(':'); colon != std::string_view::npos) {
    std::string key(line.substr(0, colon));
    for (char& c : key) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    if (key == "content-length") t.total = content_length(line.substr(colon + 1));
  }
  return size * count;
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto& t = *static_cast<Transfer*>(user);
  const std::size_t n = size * count;
  const std::uint64_t after = t.body.size() + static_cast<std::uint64_t>(n);
  // Checked before the append, so the body never grows past a limit. With max_bytes at 100, 90
  // bytes held and 20 arriving, stopped_at becomes 110 and returning 0 makes curl abort. A
  // max_bytes of 0 leaves only kFetchMaxBytes.
  if ((t.max_bytes != 0 && after > t.max_bytes) || after > kFetchMaxBytes) {
    t.too_big = true;
    t.stopped_at = after;
    return 0;
  }
  try {
    // The announced length is only a hint: the reservation is capped, and the string grows as
    // needed beyond it.
    if (t.body.empty() && t.total != 0) t.body.reserve(static_cast<std::size_t>(std::min(t.total, kFetchMaxReserve)));
    t.body.append(data, n);
  } catch (const std::bad_alloc&) {
    // The exception must not travel through curl's C code, so it becomes a flag and an abort.
    t.out_of_memory = true;
    return 0;
  }
  if (*t.progress) (*t.progress)(t.body.size(), t.total);
  return n;
}

// Install threads are never joined: OpenSSL is told not to clean up at process exit, so
// a download still under way then never meets a library torn down beneath it.
void global_init() {
  static std::once_flag once;
  std::call_once(once, [] {
    // Has to run before curl_global_init, which may initialise OpenSSL itself; the option has no
    // effect once the exit handler is registered.
    OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr);
    curl_global_init(CURL_GLOBAL_DEFAULT);
  });
}

// FetchLimits does not reach local files; kFetchMaxBytes alone bounds them. Progress is reported
// once, with the whole size.
OrMessage<std::string> fetch_file(std::string_view path_text, const FetchProgress& progress) {
  const std::string path(path_text);
  platform::FileRead r = platform::read_file_capped(path, kFetchMaxBytes);
  if (r.fault == platform::FileRead::Fault::too_big) r.reason = "the file is larger than 4 GiB";
  if (r.fault != platform::FileRead::Fault::none) return OrMessage<std::string>::failure("cannot read " + path + ": " + r.reason);
  if (progress) progress(r.bytes.size(), r.bytes.size());
  return OrMessage<std::string>::success(std::move(r.bytes));
}

OrMessage<std::string> fetch_http(std::string_view address_text, bool https, const FetchProgress& progress,
                                  const FetchLimits& limits) {
  using Out = OrMessage<std::string>;
  const std::string address(address_text);
  global_init();
  CURL* curl = curl_easy_init();
  if (!curl) return Out::failure("download failed (" + address + "): the HTTP client could not start");
  Transfer t;
  t.progress = &progress;
  t.max_bytes = limits.max_bytes;
  char error[CURL_ERROR_SIZE] = {};
  const std::optional<std::string> ca_file = platform::env_value("BROVANE_CA_FILE");
  curl_easy_setopt(curl, CURLOPT_URL, address.c_str());
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error);
  // Keeps curl from using signals for timeouts, which would not suit a process with several
  // threads.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  // A transfer begun over https may be redirected only to https; one begun over http may go to
  // either.
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, https ? "https" : "http,https");
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, https ? "https" : "http,https");
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, kMaxRedirects);
  // A status of 400 or above becomes an error instead of handing back the server's error page as
  // the file.
  curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds);
  // Bounds the whole transfer, connecting and body included.
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(limits.response_timeout.count()));
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  if (ca_file) {
    curl_easy_setopt(curl, CURLOPT_CAINFO, ca_file->c_str());
    // Clears the default certificate directory, so the named file is the one source of CA
    // certificates.
    curl_easy_setopt(curl, CURLOPT_CAPATH, nullptr);
  }
  curl_easy_setopt(curl, CURLOPT_BUFFERSIZE, static_cast<long>(kChunkBytes));
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &on_header);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &t);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &on_body);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &t);
  const CURLcode rc = curl_easy_perform(curl);
  long status = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  curl_easy_cleanup(curl);
  // The flags are looked at before rc, which would show just a write error for both cases.
  if (t.too_big) {
    if (t.max_bytes != 0 && t.stopped_at <= kFetchMaxBytes) return Out::failure(download_size_message(t.stopped_at, t.max_bytes));
    return Out::failure("download interrupted: the download is larger than 4 GiB");
  }
  if (t.out_of_memory) return Out::failure("download interrupted: out of memory");
  if (rc == CURLE_OK) return Out::success(std::move(t.body));
  const std::string why = error[0] ? std::string(error) : std::string(curl_easy_strerror(rc));
  // A response that had begun (a success status, its body under way) was interrupted;
  // anything before that is a failed request.
  if (t.headers_seen && status >= 200 && status < 300 && rc != CURLE_TOO_MANY_REDIRECTS) {
    return Out::failure("download interrupted: " + why);
  }
  return Out::failure("download failed (" + address + "): " + why);
}

}  // namespace fetch_url_detail

std::string download_size_message(std::uint64_t got, std::uint64_t expected) {
  return "download size " + std::to_string(got) + " does not match the index (" + std::to_string(expected) + ")";
}

OrMessage<std::string> fetch_url(std::string_view address, const FetchProgress& progress, const FetchLimits& limits) {
  try {
    if (address.size() >= 7) {
      if (address.starts_with("file://")) return fetch_url_detail::fetch_file(address.substr(7), progress);
      if (address.starts_with("https://")) return fetch_url_detail::fetch_http(address, true, progress, limits);
      if (address.starts_with("http://")) return fetch_url_detail::fetch_http(address, false, progress, limits);
    }
    return OrMessage<std::string>::failure("not a URL: " + std::string(address));
  } catch (const std::bad_alloc&) {
    return OrMessage<std::string>::failure("download interrupted: out of memory");
  }
}

}  // namespace brovane::thrumel
