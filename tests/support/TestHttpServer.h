/*
 * Serves canned HTTP responses to tests from a background thread that accepts one loopback
 * connection at a time, reads the request head, picks the response by its path and closes the
 * connection after answering. The routes and the log of request heads are shared by the test
 * thread and the server thread under FMutex, so Route, Serve, Requests and RequestCount may be
 * called while the server runs. The eventfd FStop is the stop signal: the destructor writes to it,
 * every wait polls it beside the socket, and the thread then leaves Run so that join returns.
 */
#pragma once
// A small HTTP/1.1 server on 127.0.0.1 for tests: one thread, one connection at a time, canned responses per
// path. It can also stay silent (accept and never answer) or stream a generated body of any size.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace ovalon::test {

struct THttpResponse {
    int Status = 200;
    std::string Reason = "OK";
    std::vector<std::pair<std::string, std::string>> Headers;
    std::string Body;
    bool Silent = false;   // read the request, then answer nothing until the client gives up
    std::size_t GeneratedBytes =
        0;   // if non-zero, a body of this many 'x' bytes is streamed instead of Body
    bool SendLength = true;   // false: no Content-Length, the body ends when the connection closes
};

class TTestHttpServer {
public:
    TTestHttpServer() {
        FListener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = 0;   // any free port
        if (FListener < 0 || bind(FListener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            listen(FListener, 16) != 0)
            throw std::runtime_error("test server: cannot listen");
        socklen_t length = sizeof address;
        // Port 0 lets the kernel choose, so the bound port is read back here for Port and Url.
        getsockname(FListener, reinterpret_cast<sockaddr*>(&address), &length);
        FPort = ntohs(address.sin_port);
        // Made before the thread starts, because Run polls it from its first wait.
        FStop = eventfd(0, EFD_CLOEXEC);
        FThread = std::thread([this] { Run(); });
    }

    ~TTestHttpServer() {
        const std::uint64_t one = 1;
        (void)!write(FStop, &one, sizeof one);
        FThread.join();
        // The sockets are closed only after join, so the thread never polls a closed descriptor.
        close(FListener);
        close(FStop);
    }

    TTestHttpServer(const TTestHttpServer&) = delete;
    TTestHttpServer& operator=(const TTestHttpServer&) = delete;

    void Route(const std::string& path, THttpResponse response) {
        std::lock_guard lock(FMutex);
        // A later route for the same path replaces the earlier one; a connection already being
        // handled keeps the copy it took.
        FRoutes[path] = std::move(response);
    }
    void Serve(const std::string& path, std::string body, std::string contentType = "application/xml") {
        THttpResponse response;
        response.Body = std::move(body);
        response.Headers.emplace_back("Content-Type", std::move(contentType));
        Route(path, std::move(response));
    }

    int Port() const { return FPort; }
    std::string Url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(FPort) + path;
    }

    // The raw request heads received so far (request line and headers).
    std::vector<std::string> Requests() const {
        std::lock_guard lock(FMutex);
        return FRequests;
    }
    int RequestCount(const std::string& path) const {
        int count = 0;
        for (const auto& request : Requests())
            if (request.rfind("GET " + path + " ", 0) == 0) ++count;
        return count;
    }

private:
    bool Stopping() const {
        pollfd stop{FStop, POLLIN, 0};
        return poll(&stop, 1, 0) > 0;
    }

    // Waits for `fd` to become readable; false when the server is stopping.
    bool WaitReadable(int fd) const {
        pollfd fds[2] = {{fd, POLLIN, 0}, {FStop, POLLIN, 0}};
        // A failing poll is retried, and the wait has no timeout.
        while (poll(fds, 2, -1) < 0) {
        }
        // When both descriptors are ready, stopping wins and false is returned.
        return !(fds[1].revents & POLLIN);
    }

    void Run() {
        while (WaitReadable(FListener)) {
            // A failed accept is ignored and the loop waits for the next connection.
            const int client = accept4(FListener, nullptr, nullptr, SOCK_CLOEXEC);
            if (client >= 0) {
                Handle(client);
                close(client);
            }
        }
    }

    void Handle(int client) {
        std::string head;
        char buffer[4096];
        // Reads until the blank line that ends the head; any body bytes that arrive with it are
        // dropped below.
        while (head.find("\r\n\r\n") == std::string::npos) {
            if (!WaitReadable(client)) return;
            const ssize_t got = recv(client, buffer, sizeof buffer, 0);
            if (got <= 0) return;
            head.append(buffer, static_cast<size_t>(got));
        }
        // Keeps the request line and headers only, without the terminating CRLF CRLF.
        head.resize(head.find("\r\n\r\n"));
        THttpResponse response;
        // An unknown path gets a 404 with no headers and an empty body, still sent with
        // Content-Length 0.
        response.Status = 404;
        response.Reason = "Not Found";
        {
            std::lock_guard lock(FMutex);
            FRequests.push_back(head);
            // The path is the text between the first two spaces, so "GET /feed.xml HTTP/1.1" gives
            // "/feed.xml"; a query string stays part of the path.
            const auto start = head.find(' ') + 1;
            const auto path = head.substr(start, head.find(' ', start) - start);
            // The route is copied under the lock, so the response is built and sent without
            // holding it.
            if (auto route = FRoutes.find(path); route != FRoutes.end()) response = route->second;
        }
        if (response.Silent) {
            // Hold the connection open until the client closes it (or the server stops).
            while (WaitReadable(client) && recv(client, buffer, sizeof buffer, 0) > 0) {
            }
            return;
        }
        // GeneratedBytes, when non-zero, replaces Body both in Content-Length and in what is sent.
        const std::size_t bodySize = response.GeneratedBytes ? response.GeneratedBytes : response.Body.size();
        std::string out = "HTTP/1.1 " + std::to_string(response.Status) + " " + response.Reason + "\r\n";
        for (const auto& [name, value] : response.Headers) out += name + ": " + value + "\r\n";
        if (response.SendLength) out += "Content-Length: " + std::to_string(bodySize) + "\r\n";
        // Every response closes the connection, which is what ends a body sent with SendLength
        // false.
        out += "Connection: close\r\n\r\n";
        if (!SendAll(client, out)) return;
        if (!response.GeneratedBytes) {
            SendAll(client, response.Body);
            return;
        }
        // Streams pieces of one 64 KiB buffer and checks for stop between pieces, so a large body
        // needs no large string; 150000 bytes go out as 65536, 65536 and 18928.
        const std::string chunk(64 * 1024, 'x');
        for (std::size_t sent = 0; sent < bodySize && !Stopping();) {
            const std::size_t n = std::min(chunk.size(), bodySize - sent);
            if (!SendAll(client, std::string_view(chunk).substr(0, n))) return;
            sent += n;
        }
    }

    static bool SendAll(int fd, std::string_view data) {
        while (!data.empty()) {
            // MSG_NOSIGNAL turns a send to a closed peer into an error instead of SIGPIPE; after a
            // partial send the loop sends the rest.
            const ssize_t sent = send(fd, data.data(), data.size(), MSG_NOSIGNAL);
            if (sent <= 0) return false;
            data.remove_prefix(static_cast<size_t>(sent));
        }
        return true;
    }

    int FListener = -1;
    int FStop = -1;
    int FPort = 0;
    std::thread FThread;
    mutable std::mutex FMutex;
    std::map<std::string, THttpResponse> FRoutes;
    // Grows with every request head and is never cleared while the server lives.
    std::vector<std::string> FRequests;
};

}   // namespace ovalon::test
