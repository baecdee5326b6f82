// The background worker of a Grab Links command. A command's context owns it; destroying the worker
// stops its fetching first, so deleting a context never leaves a thread writing into freed memory.
#pragma once

class GrabLinksThread {
 public:
  virtual ~GrabLinksThread() = default;
};
