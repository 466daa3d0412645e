#include "store/uri.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <utility>

#include "files/app_error.h"
#include "store/stored_text.h"

namespace factory::store {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kSchemeLetters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+.-";
constexpr std::string_view kWritten =
    "a server is written postgresql://USER:PASSWORD@HOST/DATABASE, with %40 and %2F for @ and / in a password";

std::string decoded(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    unsigned byte = 0;
    const char* const digits = text.data() + i + 1;
    if (text[i] == '%' && i + 2 < text.size() && std::from_chars(digits, digits + 2, byte, 16).ptr == digits + 2) {
      out += static_cast<char>(byte);
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

// The parts of "scheme://user:password@host/database?key=value&...", as the server's client library takes them apart:
// the user's ends at the first @ that no / comes before.
struct Parts {
  std::string_view scheme, user, password, rest;
  std::vector<std::pair<std::string_view, std::string_view>> parameters;
  bool ambiguous = false;  // an @ or a / of a password that is not written %40 or %2F
};

Parts take_apart(std::string_view text) {
  Parts out;
  const size_t colon = text.find("://");
  out.scheme = text.substr(0, colon);
  text.remove_prefix(colon + 3);
  const size_t end = text.find_first_of("@/");
  if (end != std::string_view::npos && text[end] == '@') {
    const std::string_view who = text.substr(0, end);
    out.user = who.substr(0, who.find(':'));
    if (out.user.size() < who.size()) out.password = who.substr(out.user.size() + 1);
    text.remove_prefix(end + 1);
  }
  out.rest = text.substr(0, text.find('?'));
  out.ambiguous = out.rest.find('@') != std::string_view::npos;
  text.remove_prefix(std::min(text.size(), out.rest.size() + 1));
  while (!text.empty()) {
    const std::string_view parameter = text.substr(0, text.find('&'));
    const std::string_view key = parameter.substr(0, parameter.find('='));
    out.parameters.emplace_back(key, parameter.substr(std::min(parameter.size(), key.size() + 1)));
    text.remove_prefix(std::min(text.size(), parameter.size() + 1));
  }
  return out;
}

// `secrets` takes what is not shown, as it was written and as it is meant.
std::string without_passwords(const Parts& parts, std::vector<std::string>* secrets) {
  const auto hide = [&](std::string_view secret) {
    for (const std::string& text : {std::string(secret), decoded(secret)}) {
      if (!text.empty()) secrets->push_back(text);
    }
  };
  hide(parts.password);
  std::string out = std::string(parts.scheme) + "://" + std::string(parts.user) + (parts.user.empty() ? "" : "@") +
                    std::string(parts.rest);
  char before = '?';
  for (const auto& [key, value] : parts.parameters) {
    const bool secret = decoded(key).ends_with("password");
    if (secret) hide(value);
    out += before + std::string(key) + "=" + std::string(secret ? "..." : value);
    before = '&';
  }
  return out;
}

Uri server(const std::string& text) {
  const Parts parts = take_apart(text);
  Uri uri;
  uri.postgresql = true;
  uri.place = text;
  uri.shown = without_passwords(parts, &uri.secrets);
  // What follows an @ or a / in a password would be taken for the host, and told.
  if (parts.ambiguous) throw AppError(kUsage, "store: " + std::string(kWritten));
  // A server that is away must not hold the station up.
  if (text.find("connect_timeout=") == std::string::npos)
    uri.place += (text.find('?') == std::string::npos ? "?" : "&") + std::string("connect_timeout=3");
  return uri;
}

Uri file(const std::string& name, const std::string& text) {
  if (name.empty()) throw AppError(kUsage, "store \"" + text + "\": the file's name is missing");
  Uri uri;
  uri.place = fs::absolute(name).lexically_normal().string();
  uri.shown = name;
  return uri;
}

}  // namespace

Uri parse_uri(const std::string& text) {
  if (text.starts_with("postgresql://") || text.starts_with("postgres://")) return server(text);
  if (text.starts_with("sqlite:")) return file(text.substr(7), text);
  if (const size_t end = text.find("://"); end != std::string::npos && end == text.find_first_not_of(kSchemeLetters))
    throw AppError(kUsage, "store \"" + text.substr(0, end) + "://...\": neither sqlite:FILE nor postgresql://...");
  // The other form of the client library's addresses, which is no file's name.
  if (text.find("password=") != std::string::npos) throw AppError(kUsage, "store: " + std::string(kWritten));
  return file(text, text);
}

std::string state_folder() {
  fs::path folder;
  // The standard says that a relative path is to be ignored.
  if (const char* state = std::getenv("XDG_STATE_HOME"); state != nullptr && state[0] == '/') {
    folder = state;
  } else if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') {
    folder = fs::path(home) / ".local" / "state";
  } else {
    throw AppError(kUsage, "no place for runs that wait: neither HOME nor XDG_STATE_HOME is set");
  }
  folder /= "sensorcal";
  std::error_code error;
  fs::create_directories(folder, error);
  if (error)
    throw AppError(kUsage, "no place for runs that wait: " + folder.string() + " cannot be made: " + error.message());
  return folder.string();
}

std::string default_spool(const Uri& uri) {
  // Of those who call a server by different names, each has a file.
  try {
    return state_folder() + "/spool-" + sha256(uri.shown).substr(0, 16) + ".db";
  } catch (const AppError& error) {
    throw AppError(kUsage, std::string(error.what()) + "; name one with --spool FILE");
  }
}

}  // namespace factory::store
