#pragma once

class QApplication;

namespace quorvel::bench {

/// The application object of the benchmark program, made on first use, on the offscreen platform unless another
/// was chosen: widgets need it, and staging needs its event loop. Never destroyed: at exit it would outlive the
/// statics it uses.
QApplication& application();

} // namespace quorvel::bench
