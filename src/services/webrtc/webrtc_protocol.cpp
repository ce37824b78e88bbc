#include "services/webrtc/webrtc_protocol.h"
