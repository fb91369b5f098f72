#include "password/password_store.hpp"

#include <fcntl.h>
#include <pwd.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "platform/atomic_file.hpp"

namespace password {
namespace {

void ensure_sodium() {
  if (sodium_init() < 0) throw std::runtime_error("libsodium could not be initialised");
}

}  // namespace

SecretText::~SecretText() { sodium_memzero(text_.data(), text_.size()); }

PasswordStore::State PasswordStore::load(std::string& hash, std::string* why) const {
  const int fd = open(path_.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);  // a FIFO there never holds it up
  if (fd < 0) {
    const int err = errno;
    if (err == ENOENT) {
      // A dangling link is a file that cannot be read, not a missing one.
      struct stat st {};
      if (lstat(path_.c_str(), &st) != 0 && errno == ENOENT) return State::not_set;
    }
    if (why) *why = std::strerror(err);
    return State::unreadable;
  }
  hash.clear();
  char buffer[512];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n > 0) {
      hash.append(buffer, static_cast<size_t>(n));
      // Nothing longer is a hash: a huge file is not read whole for nothing.
      if (hash.size() > 4 * crypto_pwhash_STRBYTES) break;
    } else if (n == 0) {
      break;
    } else if (errno != EINTR) {
      const int err = errno;
      close(fd);
      if (why) *why = std::strerror(err);
      return State::unreadable;
    }
  }
  close(fd);
  while (!hash.empty() && (hash.back() == '\n' || hash.back() == '\r')) hash.pop_back();
  ensure_sodium();
  // needs_rehash answers -1 for anything that is not a well-formed Argon2 hash string.
  if (hash.empty() || hash.size() >= crypto_pwhash_STRBYTES ||
      crypto_pwhash_str_needs_rehash(hash.c_str(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                                     crypto_pwhash_MEMLIMIT_INTERACTIVE) < 0) {
    if (why) *why = "it does not hold a valid password hash";
    return State::unusable;
  }
  return State::set;
}

PasswordStore::State PasswordStore::state(std::string* why) const {
  std::string hash;
  return load(hash, why);
}

PasswordStore::Check PasswordStore::check(const std::string& typed, std::string* why) const {
  std::string hash;
  switch (load(hash, why)) {
    case State::not_set:
      return Check::not_set;
    case State::unreadable:
      return Check::unreadable;
    case State::unusable:
      return Check::unusable;
    case State::set:
      break;
  }
  return crypto_pwhash_str_verify(hash.c_str(), typed.data(), typed.size()) == 0 ? Check::match
                                                                                 : Check::mismatch;
}

void PasswordStore::set_password(const std::string& password,
                                 std::optional<platform::FileOwner> owner) const {
  if (password.empty()) throw std::runtime_error("The password must not be empty.");
  ensure_sodium();
  char hash[crypto_pwhash_STRBYTES];
  if (crypto_pwhash_str(hash, password.data(), password.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                        crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0) {
    throw std::runtime_error("Not enough memory to hash the password.");
  }
  platform::write_file_atomically(path_, std::string(hash) + "\n", 0600,
                                  platform::Permissions::exactly, owner);
}

std::string PasswordStore::foreign_owner() const {
  struct stat st {};
  if (lstat(path_.c_str(), &st) != 0 || st.st_uid == geteuid()) return {};
  const passwd* user = getpwuid(st.st_uid);
  return user != nullptr ? std::string(user->pw_name) : std::to_string(st.st_uid);
}

}  // namespace password
