/*
 * Plays out canned HTTP/1.1 replies over loopback from one background thread, so a test can stage
 * redirects, chunked bodies, cut connections and stalls. The constructor binds the socket and then
 * starts run(), which polls for connections and hands them one by one to serve(). The test's
 * thread fills the replies and reads the hit counts while the server's thread uses the same two
 * maps, so both sides take mutex_. A certificate must be on disk before a TLS server is built,
 * because the constructor loads it from its files. The destructor raises stop_, which the waiting
 * loops check, and joins the thread.
 */
#include "tests/devices/thrumel/pack_server.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>

namespace brovane::thrumel::pack_server {
namespace {

constexpr auto kLifetime = std::chrono::seconds(60);
// Bounds a single poll or sleep, and so how late a waiting loop notices stop_.
constexpr int kPollMs = 50;

// A connection, plain or TLS.
struct Conn {
  int fd;
  SSL* ssl = nullptr;
  // One write may take only part of the bytes, so it loops until all are handed over or a call
  // fails. The TLS branch has no MSG_NOSIGNAL and relies on the constructor ignoring SIGPIPE.
  bool send(const std::string& s) const {
    std::size_t done = 0;
    while (done < s.size()) {
      const int n = ssl ? SSL_write(ssl, s.data() + done, static_cast<int>(s.size() - done))
                        : static_cast<int>(::send(fd, s.data() + done, s.size() - done, MSG_NOSIGNAL));
      if (n <= 0) return false;
      done += static_cast<std::size_t>(n);
    }
    return true;
  }
};

}  // namespace

Certificate make_certificate(const std::filesystem::path& folder, const std::string& name) {
  EVP_PKEY* key = EVP_EC_gen("P-256");
  X509* x = X509_new();
  // Versions count from zero: 2 means X.509 v3, which the extensions below need.
  X509_set_version(x, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(x), 1);
  X509_gmtime_adj(X509_getm_notBefore(x), -3600);
  X509_gmtime_adj(X509_getm_notAfter(x), 86400);
  X509_set_pubkey(x, key);
  X509_NAME* subject = X509_get_subject_name(x);
  const std::string cn = name.substr(name.find(':') + 1);
  X509_NAME_add_entry_by_txt(subject, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(cn.c_str()), -1, -1, 0);
  X509_set_issuer_name(x, subject);
  X509V3_CTX v3;
  X509V3_set_ctx_nodb(&v3);
  X509V3_set_ctx(&v3, x, x, nullptr, nullptr, 0);
  // Clients match the host against the alternative name; CA:TRUE lets the certificate stand as its
  // own trust root.
  for (const auto& [nid, value] : {std::pair{NID_subject_alt_name, name}, std::pair{NID_basic_constraints, std::string("critical,CA:TRUE")}}) {
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &v3, nid, value.c_str());
    // X509_add_ext stores a copy, so the extension is still ours to free.
    X509_add_ext(x, ext, -1);
    X509_EXTENSION_free(ext);
  }
  // Signing comes after the fields and extensions because the signature covers them.
  X509_sign(x, key, EVP_sha256());
  Certificate c{folder / "cert.pem", folder / "key.pem"};
  std::filesystem::create_directories(folder);
  if (FILE* f = std::fopen(c.cert_file.c_str(), "wb")) {
    PEM_write_X509(f, x);
    std::fclose(f);
  }
  if (FILE* f = std::fopen(c.key_file.c_str(), "wb")) {
    PEM_write_PrivateKey(f, key, nullptr, nullptr, 0, nullptr, nullptr);
    std::fclose(f);
  }
  X509_free(x);
  EVP_PKEY_free(key);
  return c;
}

Server::Server(const Certificate* tls) {
  ::signal(SIGPIPE, SIG_IGN);  // a client that hangs up mid-reply
  if (tls) {
    SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
    SSL_CTX_use_certificate_file(ctx, tls->cert_file.c_str(), SSL_FILETYPE_PEM);
    SSL_CTX_use_PrivateKey_file(ctx, tls->key_file.c_str(), SSL_FILETYPE_PEM);
    // A non-null ctx_ is also what makes base() say https and serve() do a handshake.
    ctx_ = ctx;
  }
  listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = 0;
  ::bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  ::listen(listen_fd_, 8);
  socklen_t len = sizeof addr;
  ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len);
  port_ = ntohs(addr.sin_port);
  // Started last, since run() reads the socket and context set up above.
  thread_ = std::thread([this] { run(); });
}

Server::~Server() {
  stop_ = true;
  // The thread uses the socket and the context until it is joined, so both are released after
  // this.
  thread_.join();
  ::close(listen_fd_);
  if (ctx_) SSL_CTX_free(static_cast<SSL_CTX*>(ctx_));
}

void Server::put(const std::string& path, Reply reply) {
  std::lock_guard lock(mutex_);
  replies_[path] = std::move(reply);
}

std::string Server::base() const {
  return std::string(ctx_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_) + "/";
}

int Server::requests(const std::string& path) const {
  std::lock_guard lock(mutex_);
  const auto it = counts_.find(path);
  return it == counts_.end() ? 0 : it->second;
}

void Server::run() {
  const auto end = std::chrono::steady_clock::now() + kLifetime;
  while (!stop_ && std::chrono::steady_clock::now() < end) {
    pollfd p{listen_fd_, POLLIN, 0};
    if (::poll(&p, 1, kPollMs) <= 0) continue;
    const int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    serve(fd);
    ::close(fd);
  }
}

void Server::serve(int fd) {
  Conn c{fd};
  if (ctx_) {
    c.ssl = SSL_new(static_cast<SSL_CTX*>(ctx_));
    SSL_set_fd(c.ssl, fd);
    if (SSL_accept(c.ssl) != 1) {
      SSL_free(c.ssl);
      return;
    }
  }
  std::string request;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (request.find("\r\n\r\n") == std::string::npos && request.size() < 16384 &&
         std::chrono::steady_clock::now() < end && !stop_) {
    pollfd p{fd, POLLIN, 0};
    // Bytes already decrypted inside the SSL object do not make the socket readable, so polling
    // for them would only wait.
    if (!(c.ssl && SSL_pending(c.ssl) > 0) && ::poll(&p, 1, kPollMs) <= 0) continue;
    char buf[4096];
    const int n = c.ssl ? SSL_read(c.ssl, buf, sizeof buf) : static_cast<int>(::recv(fd, buf, sizeof buf, 0));
    if (n <= 0) break;
    request.append(buf, static_cast<std::size_t>(n));
  }
  // "GET /kit.zip HTTP/1.1" has spaces at 3 and 12, so the path is the 8 characters from 4,
  // leading slash included; put() needs the same form.
  const std::size_t sp = request.find(' ');
  const std::size_t sp2 = request.find(' ', sp + 1);
  const std::string path = sp == std::string::npos || sp2 == std::string::npos ? "" : request.substr(sp + 1, sp2 - sp - 1);
  Reply r;
  {
    std::lock_guard lock(mutex_);
    // Counted before the lookup, so requests answered with 404 count too.
    ++counts_[path];
    const auto it = replies_.find(path);
    if (it == replies_.end()) {
      r.status = 404;
      r.body = "not here";
    } else {
      r = it->second;
    }
  }
  std::string head = "HTTP/1.1 " + std::to_string(r.status) + " X\r\nConnection: close\r\n" + r.extra_headers;
  // The length is that of the whole body even when close_after cuts it, so the client can tell the
  // download is short.
  head += r.chunked ? "Transfer-Encoding: chunked\r\n" : "Content-Length: " + std::to_string(r.body.size()) + "\r\n";
  head += "\r\n";
  bool ok = c.send(head);
  const std::size_t sent = r.close_after ? std::min(r.close_after, r.body.size()) : r.body.size();
  if (ok && r.chunked) {
    for (std::size_t at = 0; ok && at < sent; at += 1000) {
      const std::size_t n = std::min<std::size_t>(1000, sent - at);
      char size[32];
      // Chunk sizes are hexadecimal: a 2500-byte body goes out as 3e8, 3e8 and 1f4.
      std::snprintf(size, sizeof size, "%zx\r\n", n);
      ok = c.send(size) && c.send(r.body.substr(at, n) + "\r\n");
    }
    // The zero chunk marks a complete body, so it is left out when the reply is meant to break
    // off.
    if (ok && !r.close_after) c.send("0\r\n\r\n");
  } else if (ok) {
    c.send(r.body.substr(0, sent));
  }
  if (r.stall) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!stop_ && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs));
  }
  if (c.ssl) {
    SSL_shutdown(c.ssl);
    SSL_free(c.ssl);
  }
}

}  // namespace brovane::thrumel::pack_server
