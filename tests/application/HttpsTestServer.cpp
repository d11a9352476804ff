#include "HttpsTestServer.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <chrono>
#include <fstream>
#include <stdexcept>

namespace apptest {

namespace {

std::string readLine(int fd) {
    std::string line;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (line.find('\n') == std::string::npos) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd ready{fd, POLLIN, 0};
        if (left.count() <= 0 || poll(&ready, 1, static_cast<int>(left.count())) <= 0) break;
        char chunk[64];
        const ssize_t got = ::read(fd, chunk, sizeof chunk);
        if (got <= 0) break;
        line.append(chunk, static_cast<size_t>(got));
    }
    return line;
}

std::string latin1(const QString& text) {
    const QByteArray bytes = text.toLatin1();
    return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}

}  // namespace

HttpsTestServer::HttpsTestServer() {
    char name[] = "/tmp/brimvel-https-XXXXXX";
    if (!mkdtemp(name)) throw std::runtime_error("no temporary folder for the HTTPS server");
    folder_ = name;
    writeRoutes();
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("no pipe for the HTTPS server");
    pid_ = fork();
    if (pid_ == 0) {
        // A test binary that crashes takes its server with it.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        dup2(out[1], STDOUT_FILENO);
        const std::string script = BRIMVEL_HTTPS_SERVER;
        execl("/usr/bin/python3", "python3", script.c_str(), folder_.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(out[1]);
    const std::string line = readLine(out[0]);
    close(out[0]);
    port_ = atoi(line.c_str());
    if (pid_ < 0 || port_ <= 0) throw std::runtime_error("the HTTPS test server did not start");
}

HttpsTestServer::~HttpsTestServer() {
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
}

std::string HttpsTestServer::url(const std::string& path) const {
    return "https://127.0.0.1:" + std::to_string(port_) + path;
}

void HttpsTestServer::serve(const std::string& path, const Response& response) {
    routes_[path] = response;
    writeRoutes();
}

// Each body goes to a file of its own; the routes are replaced at once
// (rename), so the server never reads half of them.
void HttpsTestServer::writeRoutes() const {
    QJsonObject routes;
    int index = 0;
    for (const auto& [path, response] : routes_) {
        const std::filesystem::path body = folder_ / ("body" + std::to_string(index++));
        std::ofstream(body, std::ios::binary) << response.body;
        QJsonObject route{{"status", response.status},
                          {"body_file", QString::fromStdString(body.string())},
                          {"length", response.withLength},
                          {"padding", static_cast<qint64>(response.headerPadding)},
                          {"pause_ms", response.pauseMs}};
        if (response.stallAfter) route["stall_after"] = static_cast<qint64>(*response.stallAfter);
        routes[QString::fromStdString(path)] = route;
    }
    const std::filesystem::path next = folder_ / "routes.json.next";
    std::ofstream(next, std::ios::binary) << QJsonDocument(routes).toJson().toStdString();
    std::filesystem::rename(next, folder_ / "routes.json");
}

std::vector<HttpsTestServer::Request> HttpsTestServer::requests() const {
    std::ifstream in(folder_ / "requests.log", std::ios::binary);
    std::vector<Request> result;
    std::string line;
    while (std::getline(in, line)) {
        const QJsonObject record = QJsonDocument::fromJson(QByteArray::fromStdString(line)).object();
        Request request{latin1(record["method"].toString()),
                        latin1(record["path"].toString()),
                        {},
                        latin1(record["body"].toString())};
        const QJsonObject headers = record["headers"].toObject();
        for (auto it = headers.begin(); it != headers.end(); ++it)
            request.headers[latin1(it.key())] = latin1(it.value().toString());
        result.push_back(std::move(request));
    }
    return result;
}

}  // namespace apptest
