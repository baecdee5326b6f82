// Advising and unadvising an event sink on an object's connection point.
#pragma once

#include "vl/com.h"

// The cookie, or 0 when the source has no such point or refuses the sink.
DWORD ConnectSink(IUnknown* source, REFIID events, IUnknown* sink);
void DisconnectSink(IUnknown* source, REFIID events, DWORD cookie);
// The object's COM identity (its IUnknown), or null.
ComPtr<IUnknown> IdentityOf(IUnknown* object);
