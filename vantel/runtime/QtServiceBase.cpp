/*
 * Turns the program's command line into one service action. The constructor tidies the name and
 * hands it with the arguments to the private part, which holds all state; exec then compares the
 * second argument with the known options and passes the work to the controller or the private
 * part. Description, startup type and flags are only stored by their setters, except that flags
 * also reach a system part that already exists. Set them before exec, which uses them while
 * installing or starting.
 */
#include "vantel/runtime/QtServiceBase.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "platform/process/Utf16.h"
#include "vantel/runtime/QtServiceBasePrivate.h"
#include "vantel/runtime/QtServiceSysPrivate.h"

// The library's log sink for services, defined beside the Nolf driver; it discards the text.
void serviceLogCallback(const char* text);

namespace zent::service {

namespace {

constexpr size_t maxNameLength = 255;
// A password handed over on standard input is no longer than the service manager passes on.
constexpr size_t maxPasswordBytes = 4096;

// A text as the %ls of the original printed it: up to its first zero, here in UTF-8.
std::string printable(const std::u16string& text) { return platform::toUtf8(std::u16string_view(text.c_str())); }

// Decimal like the C run time's _wtoi: leading blanks, a sign, digits; anything else ends the
// number, and no digits give 0. Out-of-range values are clamped.
int wideToInt(const std::u16string& text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == u' ' || (text[i] >= u'\t' && text[i] <= u'\r'))) ++i;
  bool negative = i < text.size() && text[i] == u'-';
  if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) ++i;
  long long value = 0;
  for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
    value = value * 10 + (text[i] - u'0');
    // Stopping here keeps the product far from overflow, yet lets 2147483648 through, so that
    // "-2147483648" comes out exactly. "99999999999" stops after ten digits and is clamped to
    // INT_MAX.
    if (value > static_cast<long long>(INT_MAX) + 1) break;
  }
  if (negative) value = -value;
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<int>(value);
}

// clear alone would leave the characters in the string's storage, and an ordinary memset before it
// could be optimised away.
void wipe(std::u16string& text) {
  ::explicit_bzero(text.data(), text.size() * sizeof(char16_t));
  text.clear();
}

// The installer of the controller hands a non-empty password over on standard input, marked in
// the environment, so that it never shows on a command line.
bool passwordOnStandardInput() {
  const char* marked = std::getenv("ZENT_SERVICE_PASSWORD_STDIN");
  return marked != nullptr && std::strcmp(marked, "1") == 0;
}

std::u16string readPassword() {
  std::string bytes(maxPasswordBytes, '\0');
  // Blocks until the input ends or the buffer is full, so the writer has to close its end. Nothing
  // is trimmed: a final newline would become part of the password.
  size_t length = std::fread(bytes.data(), 1, bytes.size(), stdin);
  std::u16string password = platform::fromUtf8(std::string_view(bytes.data(), length));
  ::explicit_bzero(bytes.data(), bytes.size());
  return password;
}

// Used as a printf format with the program's name as its one argument, so it must keep exactly one
// %s and no other conversion.
const char* const helpFormat =
    "\n%s -[i|u|e|s|v|h]\n"
    "\t-i(nstall) [account] [password]\t: Install the service, optionally using given account and password\n"
    "\t-u(ninstall)\t: Uninstall the service.\n"
    "\t-e(xec)\t\t: Run as a regular application. Useful for debugging.\n"
    "\t-t(erminate)\t: Stop the service.\n"
    "\t-c(ommand) num\t: Send command code num to the service.\n"
    "\t-v(ersion)\t: Print version and status information.\n"
    "\t-h(elp)   \t: Show this help\n"
    "\tNo arguments\t: Start the service.\n";

} // namespace

QtServiceBase::QtServiceBase(const StringList& args, const std::u16string& name) {
  QtServiceBasePrivate::instance = this;
  std::u16string serviceName = name;
  if (serviceName.size() > maxNameLength) {
    serviceName.resize(maxNameLength);
    qWarning(u"QtService: 'name' is longer than 255 characters.");
  }
  // The length stays the same, but readers of c_str() stop at the first zero: "Mail\Box" still has
  // 8 units and reads as "Mail".
  if (serviceName.find(u'\\') != std::u16string::npos) {
    for (char16_t& c : serviceName)
      if (c == u'\\') c = u'\0';
    qWarning(u"QtService: 'name' contains backslashes '\\'.");
  }
  d_ptr = std::make_unique<QtServiceBasePrivate>(this, serviceName, args);
}

QtServiceBase::~QtServiceBase() {
  // The private part goes first, so that code run by its cleanup can still find this object
  // through instance().
  d_ptr.reset();
  QtServiceBasePrivate::instance = nullptr;
}

QtServiceBase* QtServiceBase::instance() { return QtServiceBasePrivate::instance; }

std::u16string QtServiceBase::serviceName() const { return d_ptr->controller.serviceName(); }

std::u16string QtServiceBase::serviceDescription() const { return d_ptr->serviceDescription; }

void QtServiceBase::setServiceDescription(const std::u16string& description) {
  d_ptr->serviceDescription = description;
}

QtServiceController::StartupType QtServiceBase::startupType() const { return d_ptr->startupType; }

void QtServiceBase::setStartupType(QtServiceController::StartupType type) { d_ptr->startupType = type; }

QtServiceBase::ServiceFlags QtServiceBase::serviceFlags() const { return d_ptr->serviceFlags; }

void QtServiceBase::setServiceFlags(ServiceFlags flags) {
  if (d_ptr->serviceFlags == flags) return;
  d_ptr->serviceFlags = flags;
  // Without a system part the stored flags are enough, because sysInit reads them when it makes
  // one.
  if (d_ptr->sysd != nullptr) d_ptr->sysd->setServiceFlags(flags);
}

void QtServiceBase::logMessage(const std::u16string& message, MessageType, int, uint32_t) {
  std::string narrow;
  narrow.reserve(message.size());
  // Keeps the low byte of each unit, so U+20AC becomes 0xAC, and a unit whose low byte is zero
  // ends the text for the sink. Type, id and category are not used.
  for (char16_t unit : message) narrow.push_back(static_cast<char>(unit & 0xFF));
  serviceLogCallback(narrow.c_str());
}

int QtServiceBase::exec() {
  QtServiceBasePrivate& d = *d_ptr;
  // Gives a copy of the argument, or an empty string past the end, so the options below need no
  // length checks for their optional arguments.
  auto element = [&](size_t index) {
    return index < d.args.size() ? *std::next(d.args.begin(), static_cast<long>(index)) : std::u16string();
  };
  std::u16string option = d.args.size() > 1 ? element(1) : std::u16string();
  std::string name = printable(serviceName());
  QtServiceController& controller = d.controller;

  if (option == u"-i" || option == u"-install") {
    // Installing twice is not an error: the message goes to stderr, but the result is 0.
    // Uninstalling an absent service is treated alike.
    if (controller.isInstalled()) {
      std::fprintf(stderr, "The service %s is already installed\n", name.c_str());
      return 0;
    }
    // In "prog -i account password" the account is element 2 and the password element 3; either
    // may be missing and is then empty.
    std::u16string password = passwordOnStandardInput() ? readPassword() : element(3);
    bool installed = d.install(element(2), password);
    // Wiped before the result is examined, so that both outcomes pass through it.
    wipe(password);
    if (!installed) {
      std::fprintf(stderr, "The service %s could not be installed\n", name.c_str());
      return -1;
    }
    std::printf("The service %s has been installed under: %s\n", name.c_str(), printable(d.filePath()).c_str());
    return 0;
  }
  if (option == u"-u" || option == u"-uninstall") {
    if (!controller.isInstalled()) {
      std::fprintf(stderr, "The service %s is not installed\n", name.c_str());
      return 0;
    }
    if (!controller.uninstall()) {
      std::fprintf(stderr, "The service %s could not be uninstalled\n", name.c_str());
      return -1;
    }
    std::printf("The service %s has been uninstalled.\n", name.c_str());
    return 0;
  }
  if (option == u"-v" || option == u"-version") {
    std::printf("The service\n\t%s\n\t%s\n\n", name.c_str(), printable(element(0)).c_str());
    std::printf("is %s", controller.isInstalled() ? "installed" : "not installed");
    std::printf(" and %s\n\n", controller.isRunning() ? "running" : "not running");
    return 0;
  }
  if (option == u"-e" || option == u"-exec") {
    // The application must not see the option: {"prog", "-e", "x"} becomes {"prog", "x"}. A second
    // element surely exists, since it has just been matched.
    d.args.erase(std::next(d.args.begin()));
    int result = d.run(false, d.args);
    // run gives -1 when no application was made, but an application that itself returns -1 leads
    // to the same warning.
    if (result == -1) qErrnoWarning(u"The service could not be executed.");
    return result;
  }
  if (option == u"-t" || option == u"-terminate") {
    // A failed stop shows only as a warning; the exit code stays 0.
    if (!controller.stop()) qErrnoWarning(u"The service could not be stopped.");
    return 0;
  }
  if (option == u"-p" || option == u"-pause") {
    controller.pause();
    return 0;
  }
  if (option == u"-r" || option == u"-resume") {
    controller.resume();
    return 0;
  }
  if (option == u"-c" || option == u"-command") {
    // "12x" sends 12, while a missing code or one without leading digits sends 0.
    controller.sendCommand(d.args.size() > 2 ? wideToInt(element(2)) : 0);
    return 0;
  }
  if (option == u"-h" || option == u"-help") {
    std::printf(helpFormat, printable(element(0)).c_str());
    return 0;
  }
  // Reached without an option and also with an unknown one, so "-inst" starts the service too.
  // Under the service manager this call returns only after the application has ended.
  if (!d.start()) {
    std::fprintf(stderr, "The service %s could not start\n", name.c_str());
    return -4;
  }
  return 0;
}

} // namespace zent::service
