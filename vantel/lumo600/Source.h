#pragma once

// A typed publish and subscribe pair. A source lists its sinks in attach order and hands every
// pushed record to each of them on the pushing thread; a sink is attached to one source at a
// time. Neither side owns the other, and a record stays its producer's.
//
// Lock order: the sink-side methods (attachSource, detach, both destructors) take the sink's
// mutex, then the source's; the source-side methods (attachSink, detachSink) take the
// source's, then the sink's. One pair must therefore not be
// re-attached from both sides at once on two threads. A push takes the source's mutex only.

#include <cstdint>
#include <iterator>
#include <list>

#include "vantel/runtime/Lock.h"
#include "vantel/runtime/Mutex.h"

namespace zent::lumo600 {

template <typename T>
class Source;

template <typename T>
class Sink;

template <typename T>
class Sink<T*> {
public:
  Sink() = default;
  Sink(const Sink&) = delete;
  Sink& operator=(const Sink&) = delete;
  // A sink class with members that processNewData uses calls detach in its own destructor
  // first, so that no push reaches a partly destroyed sink.
  virtual ~Sink() { detach(); }

  // Leaves the previous source first; null only detaches.
  void attachSource(Source<T*>* newSource) {
    synchronization::Lock lock(mutex);
    if (newSource == source) return;
    detach();
    source = newSource;
    if (newSource != nullptr) newSource->listSink(this);
  }

  // When it returns, no push of the old source runs in this sink any more (on another thread).
  void detach() {
    synchronization::Lock lock(mutex);
    if (source != nullptr) {
      source->detachSink(this, false);
      source = nullptr;
    }
  }

  Source<T*>* getSource() {
    synchronization::Lock lock(mutex);
    return source;
  }

  virtual void processNewData(T* record, uint32_t pictureIndex, uint32_t pictureCount) = 0;

private:
  friend class Source<T*>;

  synchronization::Mutex mutex;
  Source<T*>* source = nullptr;
};

template <typename T>
class Source<T*> {
public:
  Source() = default;
  Source(const Source&) = delete;
  Source& operator=(const Source&) = delete;
  // The sinks survive, detached. Each is detached through its own detach, which locks the sink
  // and then this source as every sink-side method does, so that the destruction never waits
  // in the opposite order. The owner has stopped pushing, and nobody attaches to a source
  // that is being destroyed.
  virtual ~Source() {
    for (;;) {
      Sink<T*>* first = nullptr;
      {
        synchronization::Lock lock(mutex);
        if (sinks.empty()) break;
        first = sinks.front();
      }
      first->detach();
      // A sink that does not name this source leaves the list here.
      synchronization::Lock lock(mutex);
      if (!sinks.empty() && sinks.front() == first) removeEntry(sinks.begin());
    }
  }

  void attachSink(Sink<T*>* sink) {
    synchronization::Lock lock(mutex);
    if (sink == nullptr || isListed(sink)) return;
    sinks.push_back(sink);
    sink->attachSource(this);
  }

  // With updateSink the sink's own link is cleared too.
  void detachSink(Sink<T*>* sink, bool updateSink) {
    synchronization::Lock lock(mutex);
    if (sink == nullptr) return;
    for (auto entry = sinks.begin(); entry != sinks.end(); ++entry) {
      if (*entry == sink) {
        removeEntry(entry);
        if (updateSink) sink->detach();
        return;
      }
    }
  }

  size_t getSinkCount() {
    synchronization::Lock lock(mutex);
    return sinks.size();
  }

protected:
  // The typed push: every listed sink in attach order, under the source's mutex, without
  // allocating. A sink may detach itself (or another sink) during its call: the walk steps
  // past a removed entry.
  void pushToSinks(T* record, uint32_t pictureIndex, uint32_t pictureCount) {
    synchronization::Lock lock(mutex);
    Walk walk{sinks.end(), walks};
    walks = &walk;
    struct Restore {
      Source* self;
      Walk* outer;
      ~Restore() { self->walks = outer; }
    } restore{this, walk.outer};
    for (auto entry = sinks.begin(); entry != sinks.end(); entry = walk.next) {
      walk.next = std::next(entry);
      (*entry)->processNewData(record, pictureIndex, pictureCount);
    }
  }

private:
  friend class Sink<T*>;
  using List = std::list<Sink<T*>*>;

  // A push in progress on this source; nested pushes from the same thread chain up.
  struct Walk {
    typename List::iterator next;
    Walk* outer;
  };

  bool isListed(const Sink<T*>* sink) const {
    for (const Sink<T*>* listed : sinks) {
      if (listed == sink) return true;
    }
    return false;
  }

  // Called by a sink that attaches itself, with the sink's mutex held.
  void listSink(Sink<T*>* sink) {
    synchronization::Lock lock(mutex);
    if (!isListed(sink)) sinks.push_back(sink);
  }

  void removeEntry(typename List::iterator entry) {
    for (Walk* walk = walks; walk != nullptr; walk = walk->outer) {
      if (walk->next == entry) ++walk->next;
    }
    sinks.erase(entry);
  }

  synchronization::Mutex mutex;
  List sinks;
  Walk* walks = nullptr;
};

} // namespace zent::lumo600
