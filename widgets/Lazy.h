#pragma once
// A child widget made when it is first wanted, then the same widget for good: windows that start hidden
// (the file dialogs, the preview's text box) cost nothing at start-up until the user first opens them.
#include <functional>
#include <utility>

namespace velmaro::ui {

template <class Widget>
class Lazy {
 public:
  using Maker = std::function<Widget*()>;
  void SetMaker(Maker make) { make_ = std::move(make); }
  // Making it on first use changes nothing a caller could tell apart, so a const holder may make it.
  Widget* get() const {
    if (widget_ == nullptr) widget_ = make_();
    return widget_;
  }
  Widget* operator->() const { return get(); }
  Widget& operator*() const { return *get(); }
  operator Widget*() const { return get(); }
  bool Made() const { return widget_ != nullptr; }

 private:
  Maker make_;
  mutable Widget* widget_ = nullptr;  // owned by its parent window
};

}  // namespace velmaro::ui
