// SolPool: a handle to one shared, sorted pool of solutions with its mutex,
// used as the search's top pool (ascending energy, then ascending time; no
// exact duplicates; a capacity; the target test; new bests reported) and as
// a phase slot of SolPools. Each pool publishes a head summary (energy,
// kind, half flag and time of its first element) under a leaf mutex of its
// own, so progress printers never read another thread's vector.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "solvers/vexo_kiln/global_vars.hpp"
#include "solvers/vexo_kiln/host_timer.hpp"
#include "solvers/vexo_kiln/kiln_callback.hpp"
#include "solvers/vexo_kiln/kiln_text.hpp"
#include "solvers/vexo_kiln/pool_element.hpp"
#include "solvers/vexo_kiln/published_cpu_best.hpp"
#include "solvers/vexo_kiln/result_view.hpp"
#include "solvers/vexo_kiln/thread_vars.hpp"
#include "vexo/energy_traits.hpp"
#include "vexo/tts_line.hpp"

namespace vexo::kiln {

template <class C, class E>
class SolPool {
 public:
  using Element = PoolElement<E>;

  // `owner` is handed to the callback with every new best.
  explicit SolPool(uint32_t var_count, const void* owner = nullptr)
      : shared_(std::make_shared<Shared>()), n_(var_count), owner_(owner) {}

  // Offers a device result as the top pool; true when it became the first
  // element. A record with the largest energy was never filled.
  bool insert_top_sol(const ResultView<E>& r) {
    if (r.record.energy == kLargestEnergy<E>) return false;
    return insert_top(Element::from(r, words()), words(), true);
  }

  // Offers a solution found off the devices (the CPU best). A negative or
  // NaN time means now on the phase timer.
  bool insert_from_host(const E& e, const uint64_t* bits, uint32_t m, double t) {
    if (e == kLargestEnergy<E>) return false;
    if (!(t >= 0)) t = HostTimer::instance() ? HostTimer::instance().seconds() : 0.0;
    Element el;
    el.time = t;
    el.energy = e;
    el.bits.assign(words(), 0);
    std::copy(bits, bits + std::min(m, words()), el.bits.begin());
    el.ga_type = GAType::Init;
    return insert_top(std::move(el), std::min(m, words()), false);
  }

  // The pool's text: "SolPool: " count, then "[id] energy time s: bits" per
  // element.
  std::string str() const {
    std::lock_guard<std::mutex> lock(shared_->mutex);
    return str_locked();
  }
  std::string str_locked() const {
    std::string out = "SolPool: " + std::to_string(shared_->elements.size()) + "\n";
    for (const Element& el : shared_->elements) {
      std::ostringstream os = plain_stream();
      std::vector<uint64_t> bits = el.bits;
      os << "[" << el.id << "] " << energy_text(el.energy) << " " << el.time
         << "s: " << BitArrayView(bits.data(), n_).text() << "\n";
      out += os.str();
    }
    return out;
  }

  // The first element's summary, read under the leaf mutex only.
  PoolHead<E> head() const {
    std::lock_guard<std::mutex> lock(shared_->head_mutex);
    return shared_->head;
  }

  // Direct access for the slot owner, who holds mutex().
  std::mutex& mutex() const { return shared_->mutex; }
  std::vector<Element>& elements() const { return shared_->elements; }
  // Publishes the head summary again; the caller holds mutex().
  void publish_head() const {
    PoolHead<E> h;
    if (!shared_->elements.empty()) {
      const Element& f = shared_->elements.front();
      h = PoolHead<E>{true, f.energy, f.ga_type, f.half, f.time};
    }
    std::lock_guard<std::mutex> lock(shared_->head_mutex);
    shared_->head = h;
  }

  uint32_t var_count() const { return n_; }
  uint32_t words() const { return solution_word_count(n_); }

 private:
  struct Shared {
    std::vector<Element> elements;
    mutable std::mutex mutex;
    mutable std::mutex head_mutex;  // leaf: nothing is locked under it
    PoolHead<E> head;
  };

  // A capacity of 0 would leave no room for the best; it counts as 1.
  static size_t capacity_of(uint32_t c) { return c == 0 ? 1 : c; }

  bool insert_top(Element&& el, uint32_t compared_words, bool offer_cpu) {
    std::lock_guard<std::mutex> lock(shared_->mutex);
    std::vector<Element>& v = shared_->elements;
    const ThreadVars<C, E>& tv = ThreadVars<C, E>::instance();
    const size_t cap = capacity_of(tv.top_capacity);
    if (v.size() >= cap && !(el.energy < v.back().energy)) return false;
    for (const Element& other : v) {
      if (other.energy == el.energy &&
          std::equal(el.bits.begin(), el.bits.begin() + compared_words, other.bits.begin())) {
        return false;
      }
    }
    const bool new_best = v.empty() || el.energy < v.front().energy;
    v.push_back(std::move(el));
    for (size_t i = v.size() - 1; i > 0; --i) {
      const Element& a = v[i - 1];
      const Element& b = v[i];
      if (!(b.energy < a.energy || (b.energy == a.energy && b.time < a.time))) break;
      std::swap(v[i - 1], v[i]);
    }
    if (v.size() > cap) v.pop_back();
    publish_head();
    if (tv.target_energy >= v.front().energy && HostTimer::instance()) HostTimer::instance().request_stop();
    if (!new_best) return false;
    report(v.front(), offer_cpu);
    return true;
  }

  // A new best, still under the pool's mutex so reports come in order.
  void report(const Element& best, bool offer_cpu) {
    if (offer_cpu) {
      if (auto cpu = PublishedCpuBest<E>::instance().get(); cpu && best.energy < cpu->energy_snapshot()) {
        cpu->offer(best.energy, best.bits.data());
      }
    }
    if (default_callback_flag().load()) print_line(vexo::tts_line(best.time, best.energy));
    if (KilnProgressCallback cb = registered_callback()) {
      const E energy = best.energy;
      vexo::EnergyTraits<E>::with_handout(energy, [&](const auto* handed) {
        cb(const_cast<void*>(owner_), handed, n_ > 0 ? best.bits.data() : nullptr, kEventNewBest, best.time);
      });
    }
  }

  std::shared_ptr<Shared> shared_;
  uint32_t n_;
  const void* owner_;
};

}  // namespace vexo::kiln
