// The background worker of a Grab Links command. A command's context owns it; destroying it only
// stops it (a flag, never a wait: the tab's thread may be the one the worker is calling), and the
// worker's own thread then closes its fetches, lets go of the page and deletes what it made.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "vl/mshtml.h"

// Grab Links in this process: the workers still running, and the pages every worker so far was
// given and has merged (or given up); a caller compares two readings.
struct GrabLinksProgress {
  int workers = 0;
  int fetched = 0;
  int asked = 0;
};

class GrabLinksThread {
 public:
  // Tab thread. Reads Request\Number, Request\Retry, Request\Timeout and Request\Https, registers
  // the page's section writer (which holds the document) in the global interface table and starts
  // fetching the URLs into the page's sections (k: urls[k]).
  GrabLinksThread(IHTMLDocument2* document, std::vector<std::wstring> urls);
  ~GrabLinksThread();
  GrabLinksThread(const GrabLinksThread&) = delete;
  GrabLinksThread& operator=(const GrabLinksThread&) = delete;

  // From now on nothing more reaches the page; returns at once.
  void Stop();
  // The worker has ended and released all it held.
  bool Finished() const;
  // Pages merged (or given up) so far.
  int Fetched() const;

  static GrabLinksProgress Progress();

  struct State;

 private:
  std::shared_ptr<State> state_;
};
