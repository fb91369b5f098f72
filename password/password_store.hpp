#pragma once
// The settings password, kept only as an Argon2id hash (libsodium's
// crypto_pwhash_str) in "bell_password.hash" beside the executable.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/atomic_file.hpp"

namespace password {

inline constexpr const char* kPasswordFileName = "bell_password.hash";

// Text that holds a password: wiped from memory when it goes (best effort;
// the toolkit's entry held its own copy until it was cleared).
class SecretText {
 public:
  SecretText() = default;
  explicit SecretText(std::string text) : text_(std::move(text)) {}
  ~SecretText();
  SecretText(const SecretText&) = delete;
  SecretText& operator=(const SecretText&) = delete;
  std::string& text() { return text_; }
  const std::string& text() const { return text_; }

 private:
  std::string text_;
};

// A hash file larger than this is not read: no hash is anywhere near it.
inline constexpr std::size_t kMaxHashFileBytes = 64u << 10;

class PasswordStore {
 public:
  // unreadable: the file is there, but this process cannot read it (most often it
  // belongs to another user); unusable: it was read, and holds no valid hash.
  enum class State { set, not_set, unreadable, unusable };
  enum class Check { match, mismatch, not_set, unreadable, unusable };

  explicit PasswordStore(std::filesystem::path path) : path_(std::move(path)) {}
  const std::filesystem::path& path() const { return path_; }

  // Reads the hash file afresh; a file that cannot be read or holds no valid hash is
  // unreadable or unusable, never "no password needed". why, for those two, says why
  // as the system does ("Permission denied"), or "it does not hold a valid password hash".
  State state(std::string* why = nullptr) const;
  // Checks typed text against the hash, reading the file once.
  Check check(const std::string& typed, std::string* why = nullptr) const;
  // True only when a usable hash is set and the text matches it exactly.
  bool verify(const std::string& typed) const { return check(typed) == Check::match; }
  // Hashes the password and writes the file atomically, readable by its owner only:
  // owner, when given, becomes the file's owner before it takes the file's name.
  // Throws std::runtime_error describing the failure.
  void set_password(const std::string& password,
                    std::optional<platform::FileOwner> owner = std::nullopt) const;
  // The name of the user the hash file belongs to when that is not the user this
  // process runs as (a number when the user has no name); empty otherwise.
  std::string foreign_owner() const;

 private:
  State load(std::string& hash, std::string* why) const;
  std::filesystem::path path_;
};

}  // namespace password
