// The network kernels of one vector path, included once per path inside its namespace.
// That namespace provides V (the lane type: f32x8, f32x4, or float for the scalar twin),
// kLanes, vload, vstore and vsplat. Every kernel does, per output value, the same rounded
// operations in the same order as the scalar twin, so all paths give the same bits.

template <class T>
[[gnu::always_inline]] inline T konst(float c) {
  if constexpr (std::is_same_v<T, float>) {
    return c;
  } else {
    return T{} + c;
  }
}

template <class T>
[[gnu::always_inline]] inline T tanh_lanes(T x) {
  const T lo = konst<T>(-4.97f);
  const T hi = konst<T>(4.97f);
  T t = x < lo ? lo : x;
  t = t > hi ? hi : t;
  const T u = t * t;
  const T num = (((u + konst<T>(378.0f)) * u + konst<T>(17325.0f)) * u + konst<T>(135135.0f)) * t;
  const T den = ((konst<T>(28.0f) * u + konst<T>(3150.0f)) * u + konst<T>(62370.0f)) * u + konst<T>(135135.0f);
  T r = num / den;
  const T m1 = konst<T>(-1.0f);
  const T p1 = konst<T>(1.0f);
  r = r < m1 ? m1 : r;
  return r > p1 ? p1 : r;
}

template <class T>
[[gnu::always_inline]] inline T sigmoid_lanes(T x) {
  return konst<T>(0.5f) * tanh_lanes(konst<T>(0.5f) * x) + konst<T>(0.5f);
}

template <NamActivation K, class T>
[[gnu::always_inline]] inline T activate(T x) {
  if constexpr (K == NamActivation::Tanh) {
    return tanh_lanes(x);
  } else if constexpr (K == NamActivation::Hardtanh) {
    const T m1 = konst<T>(-1.0f);
    const T p1 = konst<T>(1.0f);
    const T t = x < m1 ? m1 : x;
    return t > p1 ? p1 : t;
  } else if constexpr (K == NamActivation::ReLU) {
    const T z = konst<T>(0.0f);
    return x > z ? x : z;
  } else if constexpr (K == NamActivation::LeakyReLU) {
    return x > konst<T>(0.0f) ? x : konst<T>(0.01f) * x;
  } else if constexpr (K == NamActivation::Sigmoid) {
    return sigmoid_lanes(x);
  } else if constexpr (K == NamActivation::SiLU) {
    return x * sigmoid_lanes(x);
  } else {
    const T p1 = konst<T>(1.0f);
    const T m1 = konst<T>(-1.0f);
    const T s = konst<T>(0.01f);
    const T low = x < m1 ? (x + p1) * s - p1 : x;
    return x > p1 ? (x - p1) * s + p1 : low;
  }
}

template <NamActivation K>
[[gnu::always_inline]] inline void activate_run(float* p, std::size_t n) {
  std::size_t i = 0;
  if constexpr (kLanes > 1) {
    for (; i + kLanes <= n; i += kLanes) vstore(p + i, activate<K>(vload(p + i)));
  }
  for (; i < n; ++i) p[i] = activate<K, float>(p[i]);
}

inline void activation_run(NamActivation kind, float* p, std::size_t n) {
  switch (kind) {
    case NamActivation::Tanh: activate_run<NamActivation::Tanh>(p, n); return;
    case NamActivation::Hardtanh: activate_run<NamActivation::Hardtanh>(p, n); return;
    case NamActivation::ReLU: activate_run<NamActivation::ReLU>(p, n); return;
    case NamActivation::LeakyReLU: activate_run<NamActivation::LeakyReLU>(p, n); return;
    case NamActivation::Sigmoid: activate_run<NamActivation::Sigmoid>(p, n); return;
    case NamActivation::SiLU: activate_run<NamActivation::SiLU>(p, n); return;
    case NamActivation::LeakyHardtanh: activate_run<NamActivation::LeakyHardtanh>(p, n); return;
  }
}

// p[i] *= sigmoid(g[i]) for i below n.
inline void gate_run(float* p, const float* g, std::size_t n) {
  std::size_t i = 0;
  if constexpr (kLanes > 1) {
    for (; i + kLanes <= n; i += kLanes) vstore(p + i, vload(p + i) * sigmoid_lanes(vload(g + i)));
  }
  for (; i < n; ++i) p[i] = p[i] * sigmoid_lanes<float>(g[i]);
}

// Elementwise runs, lane by lane with a scalar tail: p[i] += m[i] x k; p[i] += q[i];
// out[i] = a[i] + b[i].
// Short runs copied and cleared in place of library calls.
[[gnu::always_inline]] inline void copy_run(const float* src, std::size_t n, float* dst) {
  std::size_t i = 0;
  if constexpr (kLanes > 1) {
    for (; i + kLanes <= n; i += kLanes) vstore(dst + i, vload(src + i));
  }
  for (; i < n; ++i) dst[i] = src[i];
}
[[gnu::always_inline]] inline void clear_run(float* dst, std::size_t n) {
  std::size_t i = 0;
  if constexpr (kLanes > 1) {
    for (; i + kLanes <= n; i += kLanes) vstore(dst + i, vsplat(0.0f));
  }
  for (; i < n; ++i) dst[i] = 0.0f;
}
[[gnu::always_inline]] inline void add_scaled(float* p, const float* m, float k, std::size_t n) {
  std::size_t i = 0;
  if constexpr (kLanes > 1) {
    const V kv = vsplat(k);
    for (; i + kLanes <= n; i += kLanes) vstore(p + i, vload(p + i) + vload(m + i) * kv);
  }
  for (; i < n; ++i) p[i] = p[i] + m[i] * k;
}
[[gnu::always_inline]] inline void add_into(float* p, const float* q, std::size_t n) {
  std::size_t i = 0;
  if constexpr (kLanes > 1) {
    for (; i + kLanes <= n; i += kLanes) vstore(p + i, vload(p + i) + vload(q + i));
  }
  for (; i < n; ++i) p[i] = p[i] + q[i];
}
[[gnu::always_inline]] inline void sum_to(float* out, const float* a, const float* b, std::size_t n) {
  std::size_t i = 0;
  if constexpr (kLanes > 1) {
    for (; i + kLanes <= n; i += kLanes) vstore(out + i, vload(a + i) + vload(b + i));
  }
  for (; i < n; ++i) out[i] = a[i] + b[i];
}

// The whole output in registers across the columns: full vectors, then (on the 8-lane
// path) 4-lane vectors, then single floats; columns two at a time.
template <std::size_t R>
[[gnu::always_inline]] inline void matvec_fixed(const float* m, std::size_t cols, const float* in, float* out) {
  constexpr std::size_t nv = R / kLanes;
  constexpr std::size_t r1 = nv * kLanes;
  constexpr std::size_t n4 = kLanes == 8 ? (R - r1) / 4 : 0;
  constexpr std::size_t r2 = r1 + n4 * 4;
  constexpr std::size_t ns = R - r2;
  V acc[nv ? nv : 1];
  simd::f32x4 acc4[n4 ? n4 : 1];
  float accs[ns ? ns : 1];
  #pragma GCC unroll 16
  for (std::size_t j = 0; j < nv; ++j) acc[j] = vload(out + j * kLanes);
  #pragma GCC unroll 16
  for (std::size_t j = 0; j < n4; ++j) acc4[j] = simd::load4(out + r1 + j * 4);
  #pragma GCC unroll 16
  for (std::size_t j = 0; j < ns; ++j) accs[j] = out[r2 + j];
  auto column = [&](const float* col, float x) {
    const V xv = vsplat(x);
    #pragma GCC unroll 16
    for (std::size_t j = 0; j < nv; ++j) acc[j] = acc[j] + vload(col + j * kLanes) * xv;
    if constexpr (n4 > 0) {
      const simd::f32x4 x4 = simd::splat(x);
      #pragma GCC unroll 16
      for (std::size_t j = 0; j < n4; ++j) acc4[j] = acc4[j] + simd::load4(col + r1 + j * 4) * x4;
    }
    #pragma GCC unroll 16
    for (std::size_t j = 0; j < ns; ++j) accs[j] = accs[j] + col[r2 + j] * x;
  };
  std::size_t c = 0;
  for (; c + 2 <= cols; c += 2) {
    column(m + c * R, in[c]);
    column(m + (c + 1) * R, in[c + 1]);
  }
  if (c < cols) column(m + c * R, in[c]);
  #pragma GCC unroll 16
  for (std::size_t j = 0; j < nv; ++j) vstore(out + j * kLanes, acc[j]);
  #pragma GCC unroll 16
  for (std::size_t j = 0; j < n4; ++j) simd::store4(out + r1 + j * 4, acc4[j]);
  #pragma GCC unroll 16
  for (std::size_t j = 0; j < ns; ++j) out[r2 + j] = accs[j];
}

// nv vectors of rows from r, in registers over every column.
template <std::size_t nv>
[[gnu::always_inline]] inline void matvec_rows(const float* m, std::size_t rows, std::size_t cols, const float* in,
                                               float* out, std::size_t r) {
  V acc[nv];
  #pragma GCC unroll 16
  for (std::size_t j = 0; j < nv; ++j) acc[j] = vload(out + r + j * kLanes);
  for (std::size_t c = 0; c < cols; ++c) {
    const V xv = vsplat(in[c]);
    const float* col = m + c * rows + r;
    #pragma GCC unroll 16
    for (std::size_t j = 0; j < nv; ++j) acc[j] = acc[j] + vload(col + j * kLanes) * xv;
  }
  #pragma GCC unroll 16
  for (std::size_t j = 0; j < nv; ++j) vstore(out + r + j * kLanes, acc[j]);
}

template <std::size_t... N>
[[gnu::always_inline]] inline void matvec_some_rows(std::size_t nv, const float* m, std::size_t rows, std::size_t cols,
                                                    const float* in, float* out, std::size_t r,
                                                    std::index_sequence<N...>) {
  ((nv == N + 1 ? matvec_rows<N + 1>(m, rows, cols, in, out, r) : void()), ...);
}

// Any other row count: twelve vectors of rows at a time over every column (as many
// independent sums as the registers hold beside a column and its input), then the full
// vectors left in one pass, then the rows left one at a time.
inline void matvec_generic(const float* m, std::size_t rows, std::size_t cols, const float* in, float* out) {
  constexpr std::size_t kChunk = 12;
  std::size_t r = 0;
  for (; r + kChunk * kLanes <= rows; r += kChunk * kLanes) matvec_rows<kChunk>(m, rows, cols, in, out, r);
  const std::size_t nv = (rows - r) / kLanes;
  if (nv > 0) {
    matvec_some_rows(nv, m, rows, cols, in, out, r, std::make_index_sequence<kChunk - 1>{});
    r += nv * kLanes;
  }
  for (; r < rows; ++r) {
    float a = out[r];
    for (std::size_t c = 0; c < cols; ++c) a = a + m[c * rows + r] * in[c];
    out[r] = a;
  }
}

// nv vectors of rows from r of out = tanh(bias + the products of mats[j] with src[j], j in
// order), in registers throughout.
template <std::size_t nv>
[[gnu::always_inline]] inline void tanh_conv_rows(const float* const* mats, std::size_t nmats, std::size_t rows,
                                                  std::size_t cols, const float* const* src, const float* bias,
                                                  float* out, std::size_t r) {
  V acc[nv];
  #pragma GCC unroll 16
  for (std::size_t j = 0; j < nv; ++j) acc[j] = vload(bias + r + j * kLanes);
  for (std::size_t k = 0; k < nmats; ++k) {
    const float* m = mats[k] + r;
    const float* in = src[k];
    for (std::size_t c = 0; c < cols; ++c) {
      const V xv = vsplat(in[c]);
      #pragma GCC unroll 16
      for (std::size_t j = 0; j < nv; ++j) acc[j] = acc[j] + vload(m + c * rows + j * kLanes) * xv;
    }
  }
  #pragma GCC unroll 16
  for (std::size_t j = 0; j < nv; ++j) vstore(out + r + j * kLanes, tanh_lanes(acc[j]));
}

template <std::size_t... N>
[[gnu::always_inline]] inline void tanh_conv_some_rows(std::size_t nv, const float* const* mats, std::size_t nmats,
                                                       std::size_t rows, std::size_t cols, const float* const* src,
                                                       const float* bias, float* out, std::size_t r,
                                                       std::index_sequence<N...>) {
  ((nv == N + 1 ? tanh_conv_rows<N + 1>(mats, nmats, rows, cols, src, bias, out, r) : void()), ...);
}

// One sample's out = tanh(bias + the products of mats[j] with src[j], j in order).
inline void tanh_conv(const float* const* mats, std::size_t nmats, std::size_t rows, std::size_t cols,
                      const float* const* src, const float* bias, float* out) {
  constexpr std::size_t kChunk = 12;
  std::size_t r = 0;
  for (; r + kChunk * kLanes <= rows; r += kChunk * kLanes) tanh_conv_rows<kChunk>(mats, nmats, rows, cols, src, bias, out, r);
  const std::size_t nv = (rows - r) / kLanes;
  if (nv > 0) {
    tanh_conv_some_rows(nv, mats, nmats, rows, cols, src, bias, out, r, std::make_index_sequence<kChunk - 1>{});
    r += nv * kLanes;
  }
  for (; r < rows; ++r) {
    float a = bias[r];
    for (std::size_t k = 0; k < nmats; ++k) {
      for (std::size_t c = 0; c < cols; ++c) a = a + mats[k][c * rows + r] * src[k][c];
    }
    out[r] = tanh_lanes<float>(a);
  }
}

// frame = st, then st += y; returns sum + skip[c] x y[c] added for c in increasing order.
inline float residual_one(float* st, const float* y, float* frame, const float* skip, std::size_t w, float sum) {
  copy_run(st, w, frame);
  add_into(st, y, w);
  for (std::size_t c = 0; c < w; ++c) sum = sum + skip[c] * y[c];
  return sum;
}

inline void matvec(const float* m, std::size_t rows, std::size_t cols, const float* in, float* out) {
  switch (rows) {
    case 1: matvec_fixed<1>(m, cols, in, out); return;
    case 4: matvec_fixed<4>(m, cols, in, out); return;
    case 6: matvec_fixed<6>(m, cols, in, out); return;
    case 8: matvec_fixed<8>(m, cols, in, out); return;
    case 12: matvec_fixed<12>(m, cols, in, out); return;
    case 16: matvec_fixed<16>(m, cols, in, out); return;
    case 20: matvec_fixed<20>(m, cols, in, out); return;
    case 24: matvec_fixed<24>(m, cols, in, out); return;
    case 32: matvec_fixed<32>(m, cols, in, out); return;
    case 40: matvec_fixed<40>(m, cols, in, out); return;
    case 48: matvec_fixed<48>(m, cols, in, out); return;
    case 64: matvec_fixed<64>(m, cols, in, out); return;
    default: matvec_generic(m, rows, cols, in, out); return;
  }
}

template <bool kOutput>
inline float wavenet_step(NamWaveNet& net, float s) {
  const std::uint64_t n = net.sample_index;
  net.sample_index = n + 1;
  float* array_input = net.array_input.data();
  array_input[0] = s;
  std::size_t input_width = 1;
  bool first = true;
  for (NamLayerArray& a : net.layer_arrays) {
    const std::size_t c = a.channels;
    const std::size_t w = a.gated ? 2 * c : c;
    const std::size_t h = a.head_size;
    clear_run(net.layer_input.data(), c);
    matvec(a.rechannel.data(), c, input_width, array_input, net.layer_input.data());
    float* head_sum = net.head_sum.data();
    if (first) {
      clear_run(head_sum, c);
    } else {
      copy_run(net.head_out.data(), c, head_sum);
    }
    float* conv = net.conv_out.data();
    for (NamLayer& l : a.layers) {
      const float* in = net.layer_input.data();
      float* hist = l.history.data();
      copy_run(in, c, hist + (n & l.history_mask) * c);
      copy_run(l.conv_bias.data(), w, conv);
      const std::uint64_t k_size = l.kernel_size;
      for (std::uint64_t k = 0; k < k_size; ++k) {
        const std::uint64_t frame = (n - (k_size - 1 - k) * l.dilation) & l.history_mask;
        matvec(l.taps[k].data(), w, c, hist + frame * c, conv);
      }
      add_scaled(conv, l.mixin.data(), s, w);
      if (a.gated) {
        activation_run(a.activation, conv, c);
        gate_run(conv, conv + c, c);
      } else {
        activation_run(a.activation, conv, w);
      }
      add_into(head_sum, conv, c);
      float* out = net.layer_output.data();
      sum_to(out, in, l.conv1x1_bias.data(), c);
      matvec(l.conv1x1.data(), c, c, conv, out);
      std::swap(net.layer_input, net.layer_output);
    }
    copy_run(a.head_rechannel_bias.data(), h, net.head_out.data());
    matvec(a.head_rechannel.data(), h, c, head_sum, net.head_out.data());
    copy_run(net.layer_input.data(), c, array_input);
    input_width = c;
    first = false;
  }
  if constexpr (kOutput) {
    return net.head_scale * net.head_out[0];
  } else {
    return 0.0f;
  }
}

inline float lstm_step(NamLstm& lstm, float x) {
  const float* prev_h = nullptr;
  for (NamLstmLayer& l : lstm.layers) {
    const std::size_t in = l.input_size;
    const std::size_t hs = l.hidden_size;
    float* state = l.state.data();
    if (prev_h == nullptr) {
      state[0] = x;
    } else {
      copy_run(prev_h, in, state);
    }
    float* g = l.gates.data();
    copy_run(l.bias.data(), 4 * hs, g);
    matvec(l.weights.data(), 4 * hs, in + hs, state, g);
    float* cell = l.cell.data();
    float* hid = state + in;
    std::size_t j = 0;
    if constexpr (kLanes > 1) {
      for (; j + kLanes <= hs; j += kLanes) {
        const V gi = sigmoid_lanes(vload(g + j));
        const V gf = sigmoid_lanes(vload(g + hs + j));
        const V gg = tanh_lanes(vload(g + 2 * hs + j));
        const V go = sigmoid_lanes(vload(g + 3 * hs + j));
        const V cv = gf * vload(cell + j) + gg * gi;
        vstore(cell + j, cv);
        vstore(hid + j, tanh_lanes(cv) * go);
      }
    }
    for (; j < hs; ++j) {
      const float gi = sigmoid_lanes<float>(g[j]);
      const float gf = sigmoid_lanes<float>(g[hs + j]);
      const float gg = tanh_lanes<float>(g[2 * hs + j]);
      const float go = sigmoid_lanes<float>(g[3 * hs + j]);
      cell[j] = gf * cell[j] + gg * gi;
      hid[j] = tanh_lanes<float>(cell[j]) * go;
    }
    prev_h = hid;
  }
  float sum = 0.0f;
  const std::size_t hs = lstm.head_weights.size();
  for (std::size_t j = 0; j < hs; ++j) sum = sum + lstm.head_weights[j] * prev_h[j];
  return lstm.head_bias + sum;
}

inline void wavenet_silent(NamWaveNet& net) { wavenet_step<false>(net, 0.0f); }

// ---- The block entry: kNamTile samples side by side, layer by layer. Each sample's
// output rows are summed over the same columns in the same order as in the step; the
// samples only give the registers independent chains to run at once.

constexpr std::size_t kTile = kNamTile;

// A value of lane type T (V or float) at p.
template <class T>
[[gnu::always_inline]] inline T load_as(const float* p) {
  if constexpr (std::is_same_v<T, float>) {
    return *p;
  } else {
    return vload(p);
  }
}

template <class T>
[[gnu::always_inline]] inline T splat_as(float x) {
  if constexpr (std::is_same_v<T, float>) {
    return x;
  } else {
    return vsplat(x);
  }
}
[[gnu::always_inline]] inline void vstore_as(float* p, float x) { *p = x; }
template <class T>
[[gnu::always_inline]] inline void vstore_as(float* p, T x) {
  vstore(p, x);
}

// Rows [r0, r0 + nv x kLanes) of samples [t0, t0 + nt): acc = init(t, r), then acc += the
// sum over matrices j and columns c of mats[j][c x rows + r] x src[j][t][c], matrices in
// order, columns in increasing order, then finish(t, r, acc). nv x nt accumulators stay in
// registers. init receives a zero of the lane type to tell it which to give.
template <std::size_t nv, std::size_t t0, std::size_t nt, class Init, class Finish>
[[gnu::always_inline]] inline void tile_rows(const float* const* mats, std::size_t nmats, std::size_t rows,
                                             std::size_t cols, const float* const (*src)[kTile], std::size_t r0,
                                             Init& init, Finish& finish) {
  V acc[nt][nv];
#pragma GCC unroll 16
  for (std::size_t t = 0; t < nt; ++t) {
#pragma GCC unroll 16
    for (std::size_t v = 0; v < nv; ++v) acc[t][v] = init(t0 + t, r0 + v * kLanes, V{});
  }
  for (std::size_t j = 0; j < nmats; ++j) {
    const float* m = mats[j] + r0;
    const float* const* in = src[j] + t0;
#pragma GCC unroll 2
    for (std::size_t c = 0; c < cols; ++c) {
      V w[nv];
#pragma GCC unroll 16
      for (std::size_t v = 0; v < nv; ++v) w[v] = vload(m + c * rows + v * kLanes);
#pragma GCC unroll 16
      for (std::size_t t = 0; t < nt; ++t) {
        const V x = vsplat(in[t][c]);
#pragma GCC unroll 16
        for (std::size_t v = 0; v < nv; ++v) acc[t][v] = acc[t][v] + w[v] * x;
      }
    }
  }
#pragma GCC unroll 16
  for (std::size_t t = 0; t < nt; ++t) {
#pragma GCC unroll 16
    for (std::size_t v = 0; v < nv; ++v) finish(t0 + t, r0 + v * kLanes, acc[t][v]);
  }
}

// Every row of the tile's samples through tile_rows, the rows past the last full vector
// one at a time.
template <class Init, class Finish>
[[gnu::always_inline]] inline void tile_product(const float* const* mats, std::size_t nmats, std::size_t rows,
                                                std::size_t cols, const float* const (*src)[kTile], Init init,
                                                Finish finish) {
  std::size_t r = 0;
  static_assert(kTile == 8);
  for (; r + 2 * kLanes <= rows; r += 2 * kLanes) {
    tile_rows<2, 0, 4>(mats, nmats, rows, cols, src, r, init, finish);
    tile_rows<2, 4, 4>(mats, nmats, rows, cols, src, r, init, finish);
  }
  for (; r + kLanes <= rows; r += kLanes) tile_rows<1, 0, 8>(mats, nmats, rows, cols, src, r, init, finish);
  for (; r < rows; ++r) {
    float a[kTile];
    #pragma GCC unroll 16
    for (std::size_t t = 0; t < kTile; ++t) a[t] = init(t, r, 0.0f);
    for (std::size_t j = 0; j < nmats; ++j) {
      for (std::size_t c = 0; c < cols; ++c) {
        const float w = mats[j][c * rows + r];
        #pragma GCC unroll 16
        for (std::size_t t = 0; t < kTile; ++t) a[t] = a[t] + w * src[j][t][c];
      }
    }
    #pragma GCC unroll 16
    for (std::size_t t = 0; t < kTile; ++t) finish(t, r, a[t]);
  }
}

// One matrix, one input per sample: out[t] = init(t) + m . in[t].
template <class Init>
[[gnu::always_inline]] inline void tile_matvec(const float* m, std::size_t rows, std::size_t cols,
                                               float* const* in, Init init, float* const* out) {
  const float* src[1][kTile];
  #pragma GCC unroll 16
  for (std::size_t t = 0; t < kTile; ++t) src[0][t] = in[t];
  tile_product(&m, 1, rows, cols, src, init, [out](std::size_t t, std::size_t r, auto acc) { vstore_as(out[t] + r, acc); });
}

// out[t] = tanh(bias + the products of mats[j] with src[j][t], j in order) for each sample t.
inline void tanh_tile(const float* const* mats, std::size_t nmats, std::size_t rows, std::size_t cols,
                      const float* const (*src)[kTile], const float* bias, float* const* out) {
  tile_product(mats, nmats, rows, cols, src,
               [bias](std::size_t, std::size_t r, auto zero) { return load_as<decltype(zero)>(bias + r); },
               [out](std::size_t t, std::size_t r, auto acc) { vstore_as(out[t] + r, tanh_lanes(acc)); });
}

// For each sample t: frames[t] = st[t], then st[t] += y[t] and sums[t] += skip[c] x y[t][c]
// for c in increasing order, the samples' sums side by side.
inline void residual_tile(float* const* st, const float* const* y, float* const* frames, const float* skip,
                          std::size_t w, float* sums) {
  #pragma GCC unroll 16
  for (std::size_t t = 0; t < kTile; ++t) {
    copy_run(st[t], w, frames[t]);
    add_into(st[t], y[t], w);
  }
  float acc[kTile];
  #pragma GCC unroll 16
  for (std::size_t t = 0; t < kTile; ++t) acc[t] = sums[t];
  for (std::size_t c = 0; c < w; ++c) {
    const float k = skip[c];
    #pragma GCC unroll 16
    for (std::size_t t = 0; t < kTile; ++t) acc[t] = acc[t] + k * y[t][c];
  }
  #pragma GCC unroll 16
  for (std::size_t t = 0; t < kTile; ++t) sums[t] = acc[t];
}

// f(std::integral_constant<NamActivation, kind>{}).
template <class F>
[[gnu::always_inline]] inline void with_activation(NamActivation kind, F f) {
  using A = NamActivation;
  switch (kind) {
    case A::Tanh: f(std::integral_constant<A, A::Tanh>{}); return;
    case A::Hardtanh: f(std::integral_constant<A, A::Hardtanh>{}); return;
    case A::ReLU: f(std::integral_constant<A, A::ReLU>{}); return;
    case A::LeakyReLU: f(std::integral_constant<A, A::LeakyReLU>{}); return;
    case A::Sigmoid: f(std::integral_constant<A, A::Sigmoid>{}); return;
    case A::SiLU: f(std::integral_constant<A, A::SiLU>{}); return;
    case A::LeakyHardtanh: f(std::integral_constant<A, A::LeakyHardtanh>{}); return;
  }
}

inline void wavenet_tile(NamWaveNet& net, const float* s, float* y) {
  const std::uint64_t n0 = net.sample_index;
  net.sample_index = n0 + kTile;
  const std::size_t stride = net.layer_input.size() / kTile;
  auto rows_of = [stride](std::vector<float>& v, float* (&p)[kTile]) {
    #pragma GCC unroll 16
    for (std::size_t t = 0; t < kTile; ++t) p[t] = v.data() + t * stride;
  };
  float* ai[kTile];
  float* hs[kTile];
  float* ho[kTile];
  float* z[kTile];
  rows_of(net.array_input, ai);
  rows_of(net.head_sum, hs);
  rows_of(net.head_out, ho);
  #pragma GCC unroll 16
  for (std::size_t t = 0; t < kTile; ++t) ai[t][0] = s[t];
  std::size_t input_width = 1;
  bool first = true;
  const float* taps[64];
  const float* src[64][kTile];
  for (NamLayerArray& a : net.layer_arrays) {
    const std::size_t c = a.channels;
    const std::size_t w = a.gated ? 2 * c : c;
    const std::size_t h = a.head_size;
    for (std::size_t t = 0; t < kTile; ++t) z[t] = net.conv_out.data() + t * w;
    float* x[kTile];
    rows_of(net.layer_input, x);
    tile_matvec(a.rechannel.data(), c, input_width, ai, [](std::size_t, std::size_t, auto zero) { return zero; }, x);
    #pragma GCC unroll 16
    for (std::size_t t = 0; t < kTile; ++t) {
      if (first) {
        clear_run(hs[t], c);
      } else {
        copy_run(ho[t], c, hs[t]);
      }
    }
    for (NamLayer& l : a.layers) {
      float* out[kTile];
      rows_of(net.layer_input, x);
      rows_of(net.layer_output, out);
      const std::uint64_t k_size = l.kernel_size;
      float* hist = l.history.data();
      // Frames of this tile come from the layer inputs; older ones from the ring, which
      // takes this tile's frames only once every sample has read what it needs.
      for (std::uint64_t k = 0; k < k_size; ++k) {
        taps[k] = l.taps[k].data();
        const std::uint64_t back = (k_size - 1 - k) * l.dilation;
        #pragma GCC unroll 16
        for (std::size_t t = 0; t < kTile; ++t) {
          src[k][t] = back <= t ? x[t - back] : hist + ((n0 + t - back) & l.history_mask) * c;
        }
      }
      // The conv rows start from the bias and end with the input's mix-in, as in the step.
      const float* bias = l.conv_bias.data();
      const float* mixin = l.mixin.data();
      auto from_bias = [bias](std::size_t, std::size_t r, auto zero) { return load_as<decltype(zero)>(bias + r); };
      if (a.gated) {
        tile_product(taps, k_size, w, c, src, from_bias, [&](std::size_t t, std::size_t r, auto acc) {
          using T = decltype(acc);
          vstore_as(z[t] + r, acc + load_as<T>(mixin + r) * splat_as<T>(s[t]));
        });
        for (std::size_t t = 0; t < kTile; ++t) {
          activation_run(a.activation, z[t], c);
          gate_run(z[t], z[t] + c, c);
          add_into(hs[t], z[t], c);
        }
      } else {
        // Activated in registers; the head sum takes each value as it is stored.
        with_activation(a.activation, [&](auto kind) {
          tile_product(taps, k_size, w, c, src, from_bias, [&](std::size_t t, std::size_t r, auto acc) {
            using T = decltype(acc);
            const T v = activate<decltype(kind)::value, T>(acc + load_as<T>(mixin + r) * splat_as<T>(s[t]));
            vstore_as(z[t] + r, v);
            vstore_as(hs[t] + r, load_as<T>(hs[t] + r) + v);
          });
        });
      }
      for (std::size_t t = 0; t < kTile; ++t) copy_run(x[t], c, hist + ((n0 + t) & l.history_mask) * c);
      const float* bias1x1 = l.conv1x1_bias.data();
      tile_matvec(l.conv1x1.data(), c, c, z, [&x, bias1x1](std::size_t t, std::size_t r, auto zero) {
        using T = decltype(zero);
        return load_as<T>(x[t] + r) + load_as<T>(bias1x1 + r);
      }, out);
      std::swap(net.layer_input, net.layer_output);
    }
    const float* head_bias = a.head_rechannel_bias.data();
    tile_matvec(a.head_rechannel.data(), h, c, hs, [head_bias](std::size_t, std::size_t r, auto zero) {
      return load_as<decltype(zero)>(head_bias + r);
    }, ho);
    rows_of(net.layer_input, x);
    for (std::size_t t = 0; t < kTile; ++t) copy_run(x[t], c, ai[t]);
    input_width = c;
    first = false;
  }
  #pragma GCC unroll 16
  for (std::size_t t = 0; t < kTile; ++t) y[t] = net.head_scale * ho[t][0];
}

inline void wavenet_block(NamWaveNet& net, const float* in, float* out, std::size_t n) {
  std::size_t i = 0;
  if constexpr (kLanes > 1) {
    for (; i + kTile <= n; i += kTile) wavenet_tile(net, in + i, out + i);
  }
  for (; i < n; ++i) out[i] = wavenet_step<true>(net, in[i]);
}

inline float linear_step(NamLinear& linear, float x) {
  const std::size_t rf = linear.weights.size();
  linear.position = (linear.position != 0 ? linear.position : rf) - 1;
  float* h = linear.history.data() + linear.position;
  h[0] = x;
  h[rf] = x;
  float s = 0.0f;
  for (std::size_t k = 0; k < rf; ++k) s = s + linear.weights[k] * h[k];
  return linear.bias + s;
}

// 2 x kLanes samples at once (fewer just before the ring wraps): the low copies of the
// ring first, the sums (in each vector, lane L is the group's sample kLanes - 1 - L), then
// the high copies, which the earlier samples' windows still read as they were.
inline void linear_block(NamLinear& linear, const float* in, float* out, std::size_t n) {
  constexpr std::size_t kGroup = 2 * kLanes;
  const std::size_t rf = linear.weights.size();
  float* h = linear.history.data();
  const float* w = linear.weights.data();
  std::size_t i = 0;
  if constexpr (kLanes > 1) {
    while (i + kGroup <= n) {
      // Position 0 and rf are the same place: the next sample goes to rf - 1.
      const std::uint64_t p = linear.position != 0 ? linear.position : rf;
      if (p < kGroup) {
        if (rf < kGroup) {
          out[i] = linear_step(linear, in[i]);
          ++i;
          continue;
        }
        // The p samples left before the wrap, in lanes of a group at 0 (the lanes past p
        // read older values and are dropped).
        for (std::size_t j = 0; j < p; ++j) h[p - 1 - j] = in[i + j];
        V first = vsplat(0.0f);
        V second = vsplat(0.0f);
        for (std::size_t k = 0; k < rf; ++k) {
          const V wk = vsplat(w[k]);
          first = first + wk * vload(h + kLanes + k);
          second = second + wk * vload(h + k);
        }
        float sums[kGroup];
        vstore(sums, second);
        vstore(sums + kLanes, first);
        for (std::size_t j = 0; j < p; ++j) {
          out[i + j] = linear.bias + sums[p - 1 - j];
          h[p - 1 - j + rf] = in[i + j];
        }
        linear.position = 0;
        i += p;
        continue;
      }
      const std::size_t base = p - kGroup;
      // Newest first in the ring: each vector of inputs goes in lane-reversed.
      const V in_first = vreverse(vload(in + i));
      const V in_second = vreverse(vload(in + i + kLanes));
      vstore(h + base + kLanes, in_first);
      vstore(h + base, in_second);
      V first = vsplat(0.0f);   // samples 0 .. kLanes - 1, lane-reversed
      V second = vsplat(0.0f);  // samples kLanes .. kGroup - 1, lane-reversed
      for (std::size_t k = 0; k < rf; ++k) {
        const V wk = vsplat(w[k]);
        first = first + wk * vload(h + base + kLanes + k);
        second = second + wk * vload(h + base + k);
      }
      const V bias = vsplat(linear.bias);
      vstore(out + i, bias + vreverse(first));
      vstore(out + i + kLanes, bias + vreverse(second));
      vstore(h + base + kLanes + rf, in_first);
      vstore(h + base + rf, in_second);
      linear.position = base;
      i += kGroup;
    }
  }
  for (; i < n; ++i) out[i] = linear_step(linear, in[i]);
}
