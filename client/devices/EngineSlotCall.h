#pragma once
// The engine exports no type information for its stream classes: the client reaches them
// only through their virtual slots, so the sanitizer's dynamic-type check cannot run on
// those calls.
#define QV_ENGINE_SLOT_CALL __attribute__((no_sanitize("vptr")))
