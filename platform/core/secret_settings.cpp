/*
 * Loads the program's secret settings from an optional installation-wide file and a per-user file,
 * and rewrites single keys in either file. Each read opens the file without following a symbolic
 * link and checks the open descriptor's type, owner and mode before reading. The user file is
 * created from the defaults when it is missing. Load layers the values as defaults, then the
 * installation file, then the user file except for install-only keys, and it keeps each file's own
 * map so that InstallValue and UserValue can tell them apart. WriteKey lets one writer in at a
 * time by locking the file's folder, rebuilds the text line by line, and replaces the file by
 * renaming a synced temporary copy over it.
 */
#include "platform/core/secret_settings.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace core {

namespace {

// Every failure here is reported as a std::runtime_error carrying a message for the user.
[[noreturn]] void Fail(const std::string& text) { throw std::runtime_error(text); }

// Must be called before anything else can change errno.
std::string Errno() { return std::strerror(errno); }

// Closes a descriptor on every way out.
struct Fd {
    // -1 means there is nothing to close.
    int fd = -1;
    ~Fd()
    {
        if (fd >= 0) ::close(fd);
    }
};

}  // namespace

// Walks up from the folder until lstat finds an existing entry, then creates the missing folders
// from the top down, because mkdir needs the parent to exist: for /a/b/c with only /a present, it
// creates /a/b and then /a/b/c.
void MakeOwnerFolders(const std::string& folder)
{
    std::vector<std::string> missing;
    for (std::string p = folder; !p.empty() && p != "/";) {
        struct stat st {};
        if (::lstat(p.c_str(), &st) == 0) break;
        missing.push_back(p);
        const size_t slash = p.rfind('/');
        p = slash == std::string::npos ? std::string() : p.substr(0, slash);
    }
    // EEXIST is tolerated because another process may create a folder between the lstat and the
    // mkdir.
    for (auto it = missing.rbegin(); it != missing.rend(); ++it)
        if (::mkdir(it->c_str(), 0700) != 0 && errno != EEXIST)
            Fail("Cannot create the settings folder " + *it + ": " + Errno());
}

namespace {

// Reads to the end of the file, retrying any read that a signal interrupted.
std::string ReadAll(int fd, const std::string& path)
{
    std::string text;
    char buf[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            Fail("Cannot read the settings file " + path + ": " + Errno());
        }
        if (n == 0) break;
        text.append(buf, static_cast<size_t>(n));
    }
    return text;
}

// Only the key's trailing blanks are trimmed: "pw = x" gives key "pw" and value " x". When a key
// appears twice, the later line wins.
std::map<std::string, std::string> Parse(const std::string& text)
{
    std::map<std::string, std::string> values;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(pos, end - pos);
        pos = end + 1;
        // Files with CRLF line endings read the same as files with LF endings.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == ';' || line[0] == '#' || line[0] == '[') continue;
        const size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        std::string k = line.substr(0, eq);
        while (!k.empty() && k.back() == ' ') k.pop_back();
        values[k] = line.substr(eq + 1);
    }
    return values;
}

// Opens a settings file without following a symbolic link; -1 when it does not exist.
int OpenNoFollow(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) return fd;
    if (errno == ENOENT) return -1;
    // O_NOFOLLOW makes open fail with ELOOP when the last part of the path is a symbolic link.
    if (errno == ELOOP) Fail("The settings file " + path + " is a symbolic link, which is not followed.");
    Fail("Cannot open the settings file " + path + ": " + Errno());
}

std::map<std::string, std::string> ReadInstallFile(const std::string& path)
{
    Fd f;
    f.fd = OpenNoFollow(path);
    if (f.fd < 0) return {};
    struct stat st {};
    // The checks run fstat on the open descriptor, so they apply to the very file that is then
    // read.
    if (::fstat(f.fd, &st) != 0) Fail("Cannot read the settings file " + path + ": " + Errno());
    if (!S_ISREG(st.st_mode)) Fail("The settings file " + path + " is not a file.");
    // Only a file owned by the superuser or by the running user is accepted.
    if (st.st_uid != 0 && st.st_uid != ::geteuid())
        Fail("The settings file " + path + " belongs to another user; it is not read.");
    if (st.st_mode & (S_IWGRP | S_IWOTH))
        Fail("The settings file " + path + " can be changed by other users; it is not read.");
    return Parse(ReadAll(f.fd, path));
}

std::map<std::string, std::string> ReadUserFile(const std::string& path, const std::map<std::string, std::string>& defaults)
{
    // An existing file is read with the owner-only checks; only a missing file is created.
    if (auto text = ReadOwnerOnlyFile(path)) return Parse(*text);
    const size_t slash = path.rfind('/');
    if (slash != std::string::npos && slash > 0) MakeOwnerFolders(path.substr(0, slash));
    // O_EXCL creates the file only if it does not exist yet; when another process created it
    // first, EEXIST is accepted and that file is read below.
    const int w = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (w < 0) {
        if (errno != EEXIST) Fail("Cannot create the settings file " + path + ": " + Errno());
    } else {
        ::fchmod(w, 0600);  // whatever the umask left
        std::string text = "; Passwords of the company databases. Readable by its owner only.\n[SECRETS]\n";
        for (auto& [k, v] : defaults) text += k + "=" + v + "\n";
        const ssize_t n = ::write(w, text.data(), text.size());
        ::close(w);
        if (n != static_cast<ssize_t>(text.size())) Fail("Cannot write the settings file " + path);
    }
    // The file is read back through the same checks, so a file someone else created in the
    // meantime is judged the same way.
    auto text = ReadOwnerOnlyFile(path);
    if (!text) Fail("Cannot open the settings file " + path);
    return Parse(*text);
}

}  // namespace

std::optional<std::string> ReadOwnerOnlyFile(const std::string& path)
{
    Fd f;
    f.fd = OpenNoFollow(path);
    if (f.fd < 0) return std::nullopt;
    struct stat st {};
    if (::fstat(f.fd, &st) != 0) Fail("Cannot read the settings file " + path + ": " + Errno());
    if (!S_ISREG(st.st_mode)) Fail("The settings file " + path + " is not a file.");
    // Unlike the installation file, a file owned by the superuser is refused here too.
    if (st.st_uid != ::geteuid()) Fail("The settings file " + path + " belongs to another user.");
    // Group and world bits are removed with fchmod on the descriptor before the contents are read;
    // a file that has none of them is left as it is.
    if ((st.st_mode & (S_IRWXG | S_IRWXO)) && ::fchmod(f.fd, S_IRUSR | S_IWUSR) != 0)
        Fail("Cannot restrict the settings file " + path + " to its owner: " + Errno());
    return ReadAll(f.fd, path);
}

SecretSettings SecretSettings::Load(const std::string& userFile, const std::map<std::string, std::string>& defaults,
                                    const std::string& installFile, const std::set<std::string>& installOnly)
{
    // Worked layering: defaults {db=a}, an installation file with db=b and a user file with db=c
    // give Get("db") "c", or "b" when db is in installOnly.
    SecretSettings s;
    s.path_ = userFile;
    s.installPath_ = installFile;
    s.values_ = defaults;
    // An install-only key starts out empty, so its default never shows and only the installation
    // file can give it a value.
    for (const std::string& k : installOnly) s.values_[k].clear();
    if (!installFile.empty()) s.installValues_ = ReadInstallFile(installFile);
    for (auto& [k, v] : s.installValues_) s.values_[k] = v;
    // The user file is created with all of `defaults`, install-only keys included, but the loop
    // below ignores those keys.
    s.userValues_ = ReadUserFile(userFile, defaults);
    for (auto& [k, v] : s.userValues_)
        if (!installOnly.count(k)) s.values_[k] = v;
    return s;
}

namespace {

// Gives `key` the value in the settings file: the file is written anew
// beside the old one with its owner and mode and renamed over it, so a
// reader sees the old file or the new, never part of one. A missing key is
// added at the end when `add`, else refused.
void WriteKey(const std::string& path, const std::string& key, const std::string& value, bool add)
{
    // A line break in the value, or a '=' or line break in the key, would split or shift the line
    // and change other keys on the next read.
    if (value.find_first_of("\r\n") != std::string::npos || key.find_first_of("=\r\n") != std::string::npos)
        Fail("A setting's key and value are one line.");
    // Two programs of the user writing keys at once: one at a time, so that
    // neither writes the file back without the other's key. The folder is
    // locked, as the file itself is replaced.
    const size_t slash = path.rfind('/');
    Fd folder;
    // The folder of "/etc/app.ini" is "/", and that of a bare "app.ini" is the current folder.
    folder.fd = ::open(slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash).c_str(),
                       O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder.fd < 0) Fail("Cannot open the folder of the settings file " + path + ": " + Errno());
    // flock waits until the lock is free and retries when a signal interrupts the wait. The lock
    // is released when `folder` closes, on return or on throw.
    while (::flock(folder.fd, LOCK_EX) != 0)
        if (errno != EINTR) Fail("Cannot lock the folder of the settings file " + path + ": " + Errno());
    Fd in;
    // The file is read again under the lock, so a key that another program wrote in the meantime
    // is kept.
    in.fd = OpenNoFollow(path);
    if (in.fd < 0) Fail("The settings file " + path + " is gone.");
    struct stat st {};
    if (::fstat(in.fd, &st) != 0 || !S_ISREG(st.st_mode)) Fail("The settings file " + path + " is not a file.");
    const std::string text = ReadAll(in.fd, path);

    // The key's line gets the new value; every other line stays as it was.
    std::string out;
    bool replaced = false;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        const bool last = end == std::string::npos;
        if (last) end = text.size();
        const std::string line = text.substr(pos, end - pos);
        const size_t eq = line.find('=');
        std::string k = eq == std::string::npos ? std::string() : line.substr(0, eq);
        while (!k.empty() && k.back() == ' ') k.pop_back();
        // Only the first non-comment line with the key changes; a section line has no '=' and so
        // an empty key. The text after '=' is replaced and a trailing CR is kept: "pw = old\r"
        // becomes "pw = new\r".
        if (!replaced && k == key && line[0] != ';' && line[0] != '#') {
            out += line.substr(0, eq + 1) + value + (!line.empty() && line.back() == '\r' ? "\r" : "");
            replaced = true;
        } else {
            out += line;
        }
        // A last line without a final newline stays without one.
        if (!last) out += '\n';
        pos = end + 1;
    }
    if (!replaced && !add) Fail("The settings file " + path + " holds no " + key + ".");
    // An appended key gets a line of its own, with a newline added first when the file did not end
    // with one.
    if (!replaced) out += (out.empty() || out.back() == '\n' ? "" : "\n") + key + "=" + value + "\n";

    std::string tmp = path + ".XXXXXX";
    // mkstemp replaces the X's with a unique name and creates the file, which sits in the same
    // folder as the target.
    const int w = ::mkstemp(tmp.data());
    if (w < 0) Fail("Cannot write the settings file " + path + ": " + Errno());
    // The copy takes the old file's permission bits, including the setuid, setgid and sticky bits.
    bool ok = ::fchmod(w, st.st_mode & 07777) == 0;
    // Kept as the administrator made it: the same owner (a superuser's run
    // writes it; anyone else can write only his own file).
    if (ok && (st.st_uid != ::geteuid() || st.st_gid != ::getegid())) ok = ::fchown(w, st.st_uid, st.st_gid) == 0;
    // write may write fewer bytes than asked, so the loop continues from where it stopped, retries
    // on EINTR, and stops on an error or a zero-byte write.
    for (size_t done = 0; ok && done < out.size();) {
        const ssize_t n = ::write(w, out.data() + done, out.size() - done);
        if (n < 0 && errno == EINTR) continue;
        ok = n > 0;
        if (ok) done += size_t(n);
    }
    ok = ok && ::fsync(w) == 0;
    // errno is saved before close can change it.
    const int saved = errno;
    ::close(w);
    // rename replaces the path in one step. On any failure the temporary copy is removed and the
    // old file stays as it was; the message reports rename's error when the writing itself
    // succeeded.
    if (!ok || ::rename(tmp.c_str(), path.c_str()) != 0) {
        const std::string why = std::strerror(ok ? errno : saved);
        ::unlink(tmp.c_str());
        Fail("Cannot write the settings file " + path + ": " + why);
    }
}

}  // namespace

void SecretSettings::RewriteInstallValue(const std::string& key, const std::string& value) const
{
    if (installPath_.empty()) Fail("There is no installation settings file to write " + key + " into.");
    WriteKey(installPath_, key, value, false);
    // The cached maps change only after the file has been written, so a throw leaves them as they
    // were. values_ takes the new value even where the user's file sets the same key.
    installValues_[key] = value;
    values_[key] = value;
}

void SecretSettings::SetUserValue(const std::string& key, const std::string& value) const
{
    if (path_.empty()) Fail("There is no settings file to write " + key + " into.");
    // Unlike RewriteInstallValue, a key the file lacks is appended. values_ takes the value even
    // for an install-only key.
    WriteKey(path_, key, value, true);
    userValues_[key] = value;
    values_[key] = value;
}

std::string SecretSettings::InstallValue(const std::string& key) const
{
    auto it = installValues_.find(key);
    return it == installValues_.end() ? std::string() : it->second;
}

std::string SecretSettings::UserValue(const std::string& key) const
{
    auto it = userValues_.find(key);
    return it == userValues_.end() ? std::string() : it->second;
}

// Returns the merged value from Load's layering, updated by any later writes.
std::string SecretSettings::Get(const std::string& key) const
{
    auto it = values_.find(key);
    return it == values_.end() ? std::string() : it->second;
}

std::string ProgramFolder()
{
    char buf[4096];
    // /proc/self/exe is the Linux link to the running executable. readlink adds no terminating
    // NUL, so the returned length n is used.
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return ".";
    std::string p(buf, static_cast<size_t>(n));
    auto slash = p.rfind('/');
    // "/opt/app/bin/prog" gives "/opt/app/bin", and "/prog" gives "/".
    return slash == std::string::npos ? "." : (slash == 0 ? "/" : p.substr(0, slash));
}

std::string UserConfigFolder(const std::string& name)
{
    // A relative XDG_CONFIG_HOME is ignored.
    if (const char* x = std::getenv("XDG_CONFIG_HOME"); x && x[0] == '/') return std::string(x) + "/" + name;
    std::string home;
    if (const char* h = std::getenv("HOME"); h && h[0] == '/') home = h;
    if (home.empty())
        if (const passwd* pw = ::getpwuid(::geteuid()); pw && pw->pw_dir) home = pw->pw_dir;
    if (home.empty()) Fail("The user has no home folder for his settings.");
    return home + "/.config/" + name;
}

}  // namespace core
