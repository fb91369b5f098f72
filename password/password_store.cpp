#include "password/password_store.hpp"

#include <fcntl.h>
#include <pwd.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <utility>

#include "platform/atomic_file.hpp"
#include "store/bounded_read.hpp"

namespace password {
namespace {

void ensure_sodium() {
  if (sodium_init() < 0) throw std::runtime_error("libsodium could not be initialised");
}

}  // namespace

// sodium_memzero is not optimised away, as a plain memset before destruction could be.
SecretText::~SecretText() { sodium_memzero(text_.data(), text_.size()); }

PasswordStore::State PasswordStore::load(std::string& hash, std::string* why) const {
  // Read as every file of Tolvane's is: opened without waiting (a FIFO there never holds it
  // up), a regular file only, no more than a hash could be, and on a thread of its own
  // within a bound, so that a folder that stopped answering never holds the window.
  store::ReadResult read = store::read_small_file_within(path_, kMaxHashFileBytes, store::kReadWithinMs);
  if (read.status == store::ReadResult::Status::missing) {
    // A dangling link is a file that cannot be read, not a missing one.
    struct stat st {};
    if (lstat(path_.c_str(), &st) != 0 && errno == ENOENT) return State::not_set;
    if (why) *why = std::strerror(ENOENT);
    return State::unreadable;
  }
  if (read.status != store::ReadResult::Status::loaded && !read.too_large) {
    if (why) *why = read.err != 0 ? std::strerror(read.err) : read.plain;
    return State::unreadable;
  }
  // Nothing longer than that is a hash.
  hash = read.too_large ? std::string() : std::move(read.text);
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
