#pragma once
// The decoder program's work: it says hello, then answers each request on the socket
// with the picture the registry's unit decodes from the body, or with the next canvas of
// the animation it keeps open, until the viewer's end of the socket closes.

namespace decoder {

// Serves the viewer on `socket`; the program's exit status.
int Serve(int socket);

}  // namespace decoder
