#include "password/password_store.hpp"

#include <sodium.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "platform/atomic_file.hpp"
#include "store/bounded_read.hpp"

namespace password {
namespace {

void ensure_sodium() {
  if (sodium_init() < 0) throw std::runtime_error("libsodium could not be initialised");
}

}  // namespace

SecretText::~SecretText() { sodium_memzero(text_.data(), text_.size()); }

bool PasswordStore::read_hash(std::string& hash, std::string* why, bool* missing) const {
  // As every file of Tolvane's is read: a FIFO, a device or a stalled share answers
  // within the bound, and nothing larger than a hash could be is read.
  store::ReadResult read = store::read_small_file_within(path_, kMaxHashFileBytes, store::kReadWithinMs);
  if (read.status == store::ReadResult::Status::missing) {
    if (missing) *missing = true;
    if (why) *why = "Cannot open " + path_.string() + ": No such file or directory";
    return false;
  }
  if (read.status != store::ReadResult::Status::loaded) {
    if (why) *why = read.error;
    return false;
  }
  hash = std::move(read.text);
  while (!hash.empty() && (hash.back() == '\n' || hash.back() == '\r')) hash.pop_back();
  ensure_sodium();
  // needs_rehash answers -1 for anything that is not a well-formed Argon2 hash string.
  if (hash.empty() || hash.size() >= crypto_pwhash_STRBYTES ||
      crypto_pwhash_str_needs_rehash(hash.c_str(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                                     crypto_pwhash_MEMLIMIT_INTERACTIVE) < 0) {
    if (why) *why = path_.string() + " does not hold a valid password hash";
    return false;
  }
  return true;
}

PasswordStore::State PasswordStore::load(std::string& hash, std::string* why) const {
  // Read first, within its bound: asking whether the file is there may itself wait on a
  // folder that stopped answering.
  bool missing = false;
  if (read_hash(hash, why, &missing)) return State::set;
  if (missing) {
    // The folder answered: a link that leads nowhere is a hash that cannot be read.
    std::error_code ec;
    if (!std::filesystem::is_symlink(std::filesystem::symlink_status(path_, ec))) return State::not_set;
  }
  return State::unusable;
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
    case State::unusable:
      return Check::unusable;
    case State::set:
      break;
  }
  return crypto_pwhash_str_verify(hash.c_str(), typed.data(), typed.size()) == 0 ? Check::match
                                                                                 : Check::mismatch;
}

void PasswordStore::set_password(const std::string& password) const {
  if (password.empty()) throw std::runtime_error("The password must not be empty.");
  ensure_sodium();
  char hash[crypto_pwhash_STRBYTES];
  if (crypto_pwhash_str(hash, password.data(), password.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                        crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0) {
    throw std::runtime_error("Not enough memory to hash the password.");
  }
  platform::write_file_atomically(path_, std::string(hash) + "\n", 0600);
}

}  // namespace password
