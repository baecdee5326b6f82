// The embedded toolbar of one tab: a child window of IE's tab window holding the toolbar page. The
// browser record owns it; destroying it destroys its window.
#pragma once

#include "vl/winwindows.h"

class Toolbox {
 public:
  explicit Toolbox(HWND window = nullptr) : window_(window) {}
  virtual ~Toolbox();
  Toolbox(const Toolbox&) = delete;
  Toolbox& operator=(const Toolbox&) = delete;

  HWND window() const { return window_; }
  bool IsVisible() const { return window_ && IsWindowVisible(window_); }

 protected:
  HWND window_;
};
