/*
 * Decides where the web view's downloads are saved. For each started download a handler is
 * connected that picks the directory, cleans the suggested name and reserves a free file before
 * telling WebKit the destination. The reserved path stays with the download so that a failure can
 * remove the empty file.
 */
#include "shell/downloads.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "shell/download_name.h"
#include "shell/g_ref.h"

namespace celqor::shell {
namespace {

std::filesystem::path download_dir() {
  // GLib answers null when no download directory is configured; the home directory's "Downloads"
  // is used then.
  if (const char* dir = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD)) return dir;
  return std::filesystem::path(g_get_home_dir()) / "Downloads";
}

gboolean on_decide_destination(WebKitDownload* download, gchar* suggested, gpointer) {
  const std::filesystem::path dir = download_dir();
  std::error_code ec;
  // An error is not looked at here: without the directory no candidate can be created, so the path
  // comes back empty and the download is cancelled below.
  std::filesystem::create_directories(dir, ec);
  const std::string name = safe_file_name(suggested ? suggested : "");
  // Each candidate is reserved by creating it exclusively, so two downloads of the same name (or
  // a file appearing meanwhile) can never share a destination.
  const std::filesystem::path path =
      unique_destination(dir, name, [](const std::filesystem::path& candidate) {
        const int fd = open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        // Any failure counts as taken, not just an existing file, so an unwritable directory ends
        // the search after its last candidate.
        if (fd < 0) return true;
        close(fd);
        return false;
      });
  if (path.empty()) {
    webkit_download_cancel(download);
    return TRUE;
  }
  // The destination is the empty file reserved above; replacing it is ours to do.
  webkit_download_set_allow_overwrite(download, TRUE);
  const GRef<gchar> uri(g_filename_to_uri(path.c_str(), nullptr, nullptr));
  webkit_download_set_destination(download, uri ? uri.get() : path.c_str());
  // Owned by the signal connection, whose destroy function deletes it when the handler goes, so it
  // is freed after a successful download too.
  auto* reserved = new std::string(path.string());
  g_signal_connect_data(
      download, "failed", G_CALLBACK(+[](WebKitDownload*, GError*, gpointer data) {
        const auto* p = static_cast<std::string*>(data);
        struct stat st {};
        if (stat(p->c_str(), &st) == 0 && st.st_size == 0) unlink(p->c_str());
      }),
      reserved, [](gpointer data, GClosure*) { delete static_cast<std::string*>(data); },
      GConnectFlags(0));
  return TRUE;
}

}  // namespace

void connect_downloads(WebKitWebContext* context) {
  g_signal_connect(context, "download-started",
                   G_CALLBACK(+[](WebKitWebContext*, WebKitDownload* download, gpointer) {
                     // WebKit asks for the destination on the download itself, so each new
                     // download needs its own connection.
                     g_signal_connect(download, "decide-destination",
                                      G_CALLBACK(&on_decide_destination), nullptr);
                   }),
                   nullptr);
}

}  // namespace celqor::shell
