/*
 * Prepares a scratch folder with a password file and a config, then runs Apache on it as a child
 * process, giving tests a real WebDAV peer. The constructor needs its order: folders, passwords
 * and config come first, then the handover to www-data, then the start. Afterwards stop() and
 * start() can alternate on the same port and folder, and both learn the server's state by trying
 * to connect.
 */
#pragma once

#include "support/ChildProcess.h"
#include "support/HttpTestServer.h"
#include "support/TempDir.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>

namespace vivo::test {

// Debian's Apache with mod_dav_fs on 127.0.0.1, on a scratch config of its
// own: one WebDAV folder, `saves/`, behind Basic auth for one user. Started
// as root (as CI runs) it serves as www-data, which then owns the folder.
class ApacheDavServer {
  public:
    static constexpr const char* kProgram = "/usr/sbin/apache2";
    static constexpr const char* kModules = "/usr/lib/apache2/modules";

    // Covers the server, its DAV file system module and the htpasswd tool the constructor runs, so
    // a test can find out beforehand whether this machine has them.
    static bool installed() {
        return std::filesystem::exists(kProgram) &&
               std::filesystem::exists(std::string(kModules) + "/mod_dav_fs.so") &&
               std::filesystem::exists("/usr/bin/htpasswd");
    }

    ApacheDavServer(const std::string& user, const std::string& password)
        : port_(HttpTestServer::refusedPort()) {
        namespace fs = std::filesystem;
        const auto& root = root_.path();
        fs::create_directories(root_.join("www/saves"));
        fs::create_directories(root_.join("lock"));
        fs::create_directories(root_.join("run"));
        // The flags create the file (c), take the password from the command line (b) and hash it
        // with bcrypt (B).
        const auto htpasswd =
            ChildProcess("/usr/bin/htpasswd", {"-cbB", root_.join("htpasswd"), user, password})
                .finish(std::chrono::seconds(30));
        // A run killed at the time limit fails here too: its exit code is 128 + 9 = 137.
        if (htpasswd.exitCode != 0) {
            throw std::runtime_error("htpasswd failed: " + htpasswd.err);
        }
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before Apache reads it.
        std::ofstream(root_.join("httpd.conf")) << config(root);
        if (::geteuid() == 0) {
            // Apache refuses to serve as root: www-data must reach the
            // scratch folder and own what it writes.
            const passwd* account = ::getpwnam("www-data");
            if (account == nullptr) {
                throw std::runtime_error("no www-data account");
            }
            // Mode 0711 lets www-data pass through to paths it knows without listing the folder.
            fs::permissions(root,
                            fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
            // chown does not descend, so the nested folder is named as well. Apache's workers
            // write below these as www-data.
            for (const char* folder : {"www", "www/saves", "lock", "run"}) {
                if (::chown(root_.join(folder).c_str(), account->pw_uid, account->pw_gid) != 0) {
                    throw std::runtime_error("cannot hand the scratch folder to www-data");
                }
            }
            // Mode 0604: the file keeps its owner, and the workers, running as www-data, read it
            // through the permission for others.
            fs::permissions(root_.join("htpasswd"), fs::perms::owner_read | fs::perms::owner_write |
                                                        fs::perms::others_read);
        }
        start();
    }

    ~ApacheDavServer() { stop(); }
    ApacheDavServer(const ApacheDavServer&) = delete;
    ApacheDavServer& operator=(const ApacheDavServer&) = delete;

    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/saves"; }
    // Where the WebDAV folder's files lie on disk.
    std::string folder() const { return root_.join("www/saves"); }
    // One line per request: method, path, status, bytes received and sent
    // (headers included).
    std::string accessLogPath() const { return root_.join("access.log"); }

    void start() {
        // In the foreground Apache stays this object's direct child, so the signal and the wait in
        // stop() reach the server itself.
        process_ = std::make_unique<ChildProcess>(
            kProgram, std::vector<std::string>{"-f", root_.join("httpd.conf"), "-DFOREGROUND"});
        // Ready once it accepts a connection; bounded by count.
        for (int attempt = 0; attempt < 3000; ++attempt) {
            // With 10 ms between tries, 3000 tries give Apache about 30 seconds.
            if (accepts()) {
                return;
            }
            ::usleep(10'000);
        }
        throw std::runtime_error("apache2 did not start: " + errorLog());
    }

    // Stops at once (SIGTERM ends the workers with their requests).
    void stop() {
        // Lets the destructor run after a test has already stopped the server.
        if (!process_) {
            return;
        }
        process_->signal(SIGTERM);
        process_->finish(std::chrono::seconds(30));
        process_.reset();
        // Returns once connections are refused, so the caller finds the server down; it gives up
        // silently after the last try.
        for (int attempt = 0; attempt < 3000 && accepts(); ++attempt) {
            ::usleep(10'000);
        }
    }

    // Empty when the log cannot be opened, so start() can use it even if Apache never wrote one.
    std::string errorLog() const {
        std::ifstream in(root_.join("error.log"));
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

  private:
    std::string config(const std::string& root) const {
        const std::string modules = kModules;
        std::string text;
        // For example, "dav_fs" gives "LoadModule dav_fs_module
        // /usr/lib/apache2/modules/mod_dav_fs.so".
        for (const char* module : {"mpm_event", "authn_core", "authn_file", "auth_basic",
                                   "authz_core", "authz_user", "dav", "dav_fs"}) {
            text += "LoadModule " + std::string(module) + "_module " + modules + "/mod_" + module +
                    ".so\n";
        }
        text += "ServerRoot \"" + root + "\"\n";
        text += "DefaultRuntimeDir \"" + root + "/run\"\n";
        text += "PidFile \"" + root + "/run/httpd.pid\"\n";
        text += "Listen 127.0.0.1:" + std::to_string(port_) + "\n";
        text += "ServerName 127.0.0.1\n";
        // Apache heeds these two only when started as root.
        text += "User www-data\nGroup www-data\n";
        text += "ErrorLog \"" + root + "/error.log\"\n";
        text += "LogFormat \"%m %U %>s %I %O\" sync\n";
        text += "CustomLog \"" + root + "/access.log\" sync\n";
        // mod_dav_fs keeps its WebDAV locks here, so the serving account must be able to write in
        // this folder.
        text += "DAVLockDB \"" + root + "/lock/DAVLock\"\n";
        text += "DocumentRoot \"" + root + "/www\"\n";
        text += "<Directory \"" + root + "/www/saves\">\n";
        text += "  Dav On\n  AuthType Basic\n  AuthName \"saves\"\n";
        text += "  AuthUserFile \"" + root + "/htpasswd\"\n  Require valid-user\n";
        text += "</Directory>\n";
        return text;
    }

    // A completed TCP handshake is enough; no request is sent, so this says nothing about the
    // login or DAV.
    bool accepts() const {
        const int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port_));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const bool connected =
            ::connect(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        ::close(socket);
        return connected;
    }

    // Declared before process_ and so destroyed after it: even when start() throws in the
    // constructor, the child is killed before its folder object goes.
    TempDir root_;
    int port_;
    // Null while the server is stopped.
    std::unique_ptr<ChildProcess> process_;
};

} // namespace vivo::test
