/*
 * Splits a service's binary path into program and arguments. A leading quote ends the program at
 * the next quote; otherwise the whole text is tried as one file before it is cut at blanks.
 * Backslashes become slashes in the program only, so arguments keep theirs.
 */
#include "platform/advapi32/CommandLine.h"

#include <algorithm>

#include "platform/process/Utf16.h"

namespace zent::platform::advapi32 {

namespace {

bool isSpace(char c) { return c == ' ' || c == '\t'; }

std::vector<std::string> splitWords(std::string_view text) {
  std::vector<std::string> words;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && isSpace(text[i])) ++i;
    if (i == text.size()) break;
    std::string word;
    bool quoted = false;
    // Quotes are dropped and may open inside a word: a"b c"d gives the one word ab cd. An unclosed
    // quote runs to the end.
    for (; i < text.size() && (quoted || !isSpace(text[i])); ++i) {
      if (text[i] == '"') quoted = !quoted;
      else word += text[i];
    }
    words.push_back(word);
  }
  return words;
}

std::string programPath(std::string path) {
  std::replace(path.begin(), path.end(), '\\', '/');
  return path;
}

} // namespace

std::vector<std::string> splitCommandLine(std::u16string_view binaryPath,
                                          const std::function<bool(const std::string&)>& isFile) {
  std::string text = toUtf8(binaryPath);
  size_t start = text.find_first_not_of(" \t");
  if (start == std::string::npos) return {};
  text.erase(0, start);

  std::vector<std::string> argv;
  if (text[0] == '"') {
    size_t close = text.find('"', 1);
    // For "/a b" -x the closing quote is at 5, so 4 characters are taken from 1.
    std::string program = text.substr(1, close == std::string::npos ? std::string::npos : close - 1);
    argv.push_back(programPath(program));
    if (close != std::string::npos) {
      auto rest = splitWords(std::string_view(text).substr(close + 1));
      argv.insert(argv.end(), rest.begin(), rest.end());
    }
    return argv;
  }
  std::string whole = text.substr(0, text.find_last_not_of(" \t") + 1);
  if (isFile(programPath(whole))) return {programPath(whole)};
  argv = splitWords(text);
  // There is a first word, since the text starts with neither a blank nor a quote.
  argv[0] = programPath(argv[0]);
  return argv;
}

} // namespace zent::platform::advapi32
