#pragma once
// A window of the program made the first time it is wanted, then the same window until the windows are
// destroyed. The settings and preview windows are only ever used after the main window shows, and many
// runs never open them: made at start they cost the start-up time and memory for nothing.

namespace velmaro::ui {

template <class Window>
class OnDemand {
 public:
  using Maker = Window* (*)();
  void SetMaker(Maker make) { make_ = make; }
  // Making it on first use changes nothing a caller could tell apart, so a const holder may make it.
  Window* get() const {
    if (window_ == nullptr && make_ != nullptr) window_ = make_();
    return window_;
  }
  Window* operator->() const { return get(); }
  Window& operator*() const { return *get(); }
  operator Window*() const { return get(); }
  bool Made() const { return window_ != nullptr; }
  // A window made elsewhere (a benchmark's own start-up) takes the place.
  OnDemand& operator=(Window* window) {
    window_ = window;
    return *this;
  }
  // Forgets the window (its owner deletes it) and how to make one.
  void Reset() {
    window_ = nullptr;
    make_ = nullptr;
  }

 private:
  Maker make_ = nullptr;
  mutable Window* window_ = nullptr;  // owned by the main window
};

}  // namespace velmaro::ui
