#pragma once
// A small HTTP and HTTPS server on 127.0.0.1 for the download tests: it answers the paths
// it was given, on a port the system picks, with a certificate it makes itself. It serves
// one connection at a time, stops when destroyed and in any case after a minute.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <thread>

namespace brovane::thrumel::pack_server {

// A self-signed certificate and its key, written as PEM files.
struct Certificate {
  std::filesystem::path cert_file;
  std::filesystem::path key_file;
};
// `name` is "IP:127.0.0.1" or "DNS:other.example".
Certificate make_certificate(const std::filesystem::path& folder, const std::string& name);

struct Reply {
  Reply(int s = 200, std::string b = {}, std::string headers = {})
      : status(s), body(std::move(b)), extra_headers(std::move(headers)) {}
  int status = 200;
  std::string body;
  std::string extra_headers;   // "Location: ...\r\n"
  bool chunked = false;        // no content-length, chunked transfer
  std::size_t close_after = 0;  // when not 0: the connection closes after this many body bytes
  bool stall = false;          // after close_after bytes, nothing more until the server stops
};

class Server {
 public:
  // Plain HTTP without a certificate, HTTPS with one.
  explicit Server(const Certificate* tls = nullptr);
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  void put(const std::string& path, Reply reply);
  // "http://127.0.0.1:PORT/" or "https://..."
  std::string base() const;
  int requests(const std::string& path) const;

 private:
  void run();
  void serve(int fd);

  void* ctx_ = nullptr;  // SSL_CTX
  int listen_fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  mutable std::mutex mutex_;
  std::map<std::string, Reply> replies_;
  std::map<std::string, int> counts_;
  std::thread thread_;
};

}  // namespace brovane::thrumel::pack_server
