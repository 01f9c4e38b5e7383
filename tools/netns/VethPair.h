#pragma once

#include <functional>
#include <string>

namespace zent::netns {

// Two network namespaces of their own, joined by a veth pair with both ends up: the only place
// where tests send raw Ethernet frames. Names carry the process id, so parallel runs do not
// collide. Both namespaces, and the pair with them, are deleted when the object goes.
class VethPair {
public:
  VethPair();
  VethPair(const VethPair&) = delete;
  VethPair& operator=(const VethPair&) = delete;
  ~VethPair();

  // False when the namespaces could not be made (not root, no ip); reason() says why.
  bool available() const { return made; }
  const std::string& reason() const { return why; }

  const std::string& namespaceA() const { return nsA; }
  const std::string& namespaceB() const { return nsB; }
  const std::string& interfaceA() const { return ifA; }
  const std::string& interfaceB() const { return ifB; }
  // The fixed MAC addresses of the two ends, lower case.
  const std::string& macA() const { return macTextA; }
  const std::string& macB() const { return macTextB; }

  // Runs fn on a thread of its own inside the namespace; sockets that fn opens stay there.
  // False when the namespace could not be entered.
  static bool runInNamespace(const std::string& name, const std::function<void()>& fn);

private:
  void removeAll();

  bool made = false;
  std::string why;
  std::string nsA, nsB, ifA, ifB, macTextA, macTextB;
};

} // namespace zent::netns
