#pragma once
// Where the transport reports what went wrong on a connection.

void TransportTrace(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));
