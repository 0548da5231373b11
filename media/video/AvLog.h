#pragma once
// libavcodec's own messages (stream errors of peers' frames, encoder statistics) go to
// the video-engine log at the detail level instead of stderr. Installed once per process
// by the first codec that opens.

void RouteAvLogToVideoLog();
