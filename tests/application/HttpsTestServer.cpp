/*
 * Drives a separate HTTPS server process through files in a private temporary folder. Routes go
 * out as routes.json with one body file per route, an empty "released" file frees held bodies, and
 * requests come back as one JSON object per line of requests.log. The constructor writes the route
 * table, empty at that point, before it starts the process, so routes.json exists from the start.
 * Each serve call rewrites the whole table, and the destructor drops the process handle before it
 * deletes the folder.
 */
#include "HttpsTestServer.h"

#include <stdlib.h>

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <fstream>
#include <stdexcept>

namespace apptest {

namespace {

// toLatin1 cannot carry characters above U+00FF, so those do not come through intact in the
// recorded fields.
std::string latin1(const QString& text) {
    const QByteArray bytes = text.toLatin1();
    return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}

}  // namespace

HttpsTestServer::HttpsTestServer() {
    // mkdtemp replaces the six X's in place with a unique suffix and creates the folder with
    // owner-only permissions.
    char name[] = "/tmp/brimvel-https-XXXXXX";
    if (!mkdtemp(name)) throw std::runtime_error("no temporary folder for the HTTPS server");
    folder_ = name;
    writeRoutes();
    process_.emplace(BRIMVEL_HTTPS_SERVER, folder_.string(), "HTTPS test server");
}

HttpsTestServer::~HttpsTestServer() {
    // The process handle goes first, so the folder is removed only after the server is let go;
    // remove_all's error is ignored so the destructor never throws.
    process_.reset();
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
}

std::string HttpsTestServer::url(const std::string& path) const {
    return "https://127.0.0.1:" + std::to_string(port()) + path;
}

void HttpsTestServer::serve(const std::string& path, const Response& response) {
    // A second serve for the same path replaces its response.
    routes_[path] = response;
    writeRoutes();
}

// Each body goes to a file of its own; the routes are replaced at once
// (rename), so the server never reads half of them.
void HttpsTestServer::writeRoutes() const {
    QJsonObject routes;
    // Body files are numbered by each route's place in the path-ordered map, so adding a path can
    // renumber the others: with "/b" served, serving "/a" puts "/a" in body0 and moves "/b" to
    // body1, which is why every body is written again.
    int index = 0;
    for (const auto& [path, response] : routes_) {
        const std::filesystem::path body = folder_ / ("body" + std::to_string(index++));
        std::ofstream(body, std::ios::binary) << response.body;
        QJsonObject route{{"status", response.status},
                          {"body_file", QString::fromStdString(body.string())},
                          {"length", response.withLength},
                          {"padding", static_cast<qint64>(response.headerPadding)},
                          {"pause_ms", response.pauseMs}};
        // Each limit is written only when set, so the server sees the key missing rather than a
        // zero.
        if (response.stallAfter) route["stall_after"] = static_cast<qint64>(*response.stallAfter);
        if (response.cutAfter) route["cut_after"] = static_cast<qint64>(*response.cutAfter);
        if (response.holdAfter) route["hold_after"] = static_cast<qint64>(*response.holdAfter);
        if (!response.location.empty()) route["location"] = QString::fromStdString(response.location);
        routes[QString::fromStdString(path)] = route;
    }
    const std::filesystem::path next = folder_ / "routes.json.next";
    // The temporary stream is flushed and closed at the end of this statement, so the file is
    // complete before the rename.
    std::ofstream(next, std::ios::binary) << QJsonDocument(routes).toJson().toStdString();
    std::filesystem::rename(next, folder_ / "routes.json");
}

void HttpsTestServer::release() const {
    // The empty file's existence is the whole signal.
    std::ofstream(folder_ / "released");
}

std::vector<HttpsTestServer::Request> HttpsTestServer::requests() const {
    // If the log does not exist yet, the stream fails at once and the result is empty.
    std::ifstream in(folder_ / "requests.log", std::ios::binary);
    std::vector<Request> result;
    std::string line;
    while (std::getline(in, line)) {
        // A line that is not a JSON object gives an empty object, so it still becomes a request,
        // with empty fields.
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
