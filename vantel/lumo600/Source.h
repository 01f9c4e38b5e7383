#pragma once

// A typed publish and subscribe pair. A source lists its sinks in attach order and hands every
// pushed record to each of them on the pushing thread; a sink is attached to one source at a
// time. Neither side owns the other, and a record stays its producer's.
//
// Lock order: a source's mutex before a sink's, on every path (a push, which holds the source's,
// may run a sink that detaches itself). A sink finds its source through the source's link, which
// the sink shares: it reads the link under its own mutex, leaves that, and takes the link's mutex
// and then its own again, so the link outlives a source destroyed meanwhile.

#include <cstdint>
#include <iterator>
#include <list>
#include <memory>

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
    if (newSource == nullptr) {
      detach();
    } else {
      newSource->attachSink(this);
    }
  }

  // When it returns, no push of the old source runs in this sink any more (on another thread).
  void detach() {
    for (;;) {
      std::shared_ptr<typename Source<T*>::Link> held;
      {
        synchronization::Lock lock(mutex);
        held = link;
      }
      if (!held) return;
      synchronization::Lock sourceLock(held->mutex);
      synchronization::Lock lock(mutex);
      // Moved or cut by another thread meanwhile: look again.
      if (link != held) continue;
      held->remove(this);
      link.reset();
      return;
    }
  }

  Source<T*>* getSource() {
    synchronization::Lock lock(mutex);
    return link ? link->owner : nullptr;
  }

  virtual void processNewData(T* record, uint32_t pictureIndex, uint32_t pictureCount) = 0;

private:
  friend class Source<T*>;

  synchronization::Mutex mutex;
  // Under mutex, changed only with the link's mutex held too.
  std::shared_ptr<typename Source<T*>::Link> link;
};

template <typename T>
class Source<T*> {
public:
  Source() : link(std::make_shared<Link>(this)) {}
  Source(const Source&) = delete;
  Source& operator=(const Source&) = delete;
  // The sinks survive, detached. The owner has stopped pushing, and nobody attaches to a source
  // that is being destroyed; a sink that detaches meanwhile finds its link cut.
  virtual ~Source() {
    synchronization::Lock lock(link->mutex);
    for (Sink<T*>* sink : link->sinks) {
      synchronization::Lock sinkLock(sink->mutex);
      if (sink->link == link) sink->link.reset();
    }
    link->sinks.clear();
  }

  // Leaves the sink's previous source first; a sink listed here keeps its place.
  void attachSink(Sink<T*>* sink) {
    if (sink == nullptr) return;
    for (;;) {
      {
        synchronization::Lock lock(link->mutex);
        synchronization::Lock sinkLock(sink->mutex);
        if (sink->link == link || sink->link == nullptr) {
          if (!link->isListed(sink)) link->sinks.push_back(sink);
          sink->link = link;
          return;
        }
      }
      // Attached elsewhere: that source's mutex comes before the sink's, so none of ours is held.
      sink->detach();
    }
  }

  // With updateSink the sink's own link is cleared too.
  void detachSink(Sink<T*>* sink, bool updateSink) {
    if (sink == nullptr) return;
    synchronization::Lock lock(link->mutex);
    if (!link->remove(sink) || !updateSink) return;
    synchronization::Lock sinkLock(sink->mutex);
    if (sink->link == link) sink->link.reset();
  }

  size_t getSinkCount() {
    synchronization::Lock lock(link->mutex);
    return link->sinks.size();
  }

protected:
  // The typed push: every listed sink in attach order, under the source's mutex, without
  // allocating. A sink may detach itself (or another sink) during its call: the walk steps
  // past a removed entry.
  void pushToSinks(T* record, uint32_t pictureIndex, uint32_t pictureCount) {
    Link& here = *link;
    synchronization::Lock lock(here.mutex);
    Walk walk{here.sinks.end(), here.walks};
    here.walks = &walk;
    struct Restore {
      Link& here;
      Walk* outer;
      ~Restore() { here.walks = outer; }
    } restore{here, walk.outer};
    for (auto entry = here.sinks.begin(); entry != here.sinks.end(); entry = walk.next) {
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

  // What the source and its sinks share: the sinks' list and the mutex over it.
  struct Link {
    explicit Link(Source* owner) : owner(owner) {}

    bool isListed(const Sink<T*>* sink) const {
      for (const Sink<T*>* listed : sinks) {
        if (listed == sink) return true;
      }
      return false;
    }

    // Under mutex; false when the sink was not listed.
    bool remove(const Sink<T*>* sink) {
      for (auto entry = sinks.begin(); entry != sinks.end(); ++entry) {
        if (*entry != sink) continue;
        for (Walk* walk = walks; walk != nullptr; walk = walk->outer) {
          if (walk->next == entry) ++walk->next;
        }
        sinks.erase(entry);
        return true;
      }
      return false;
    }

    Source* const owner;
    synchronization::Mutex mutex;
    List sinks;
    Walk* walks = nullptr;
  };

  std::shared_ptr<Link> link;
};

} // namespace zent::lumo600
