// The text of a fixed-width field held in the value itself, so that reading a record costs no allocation.
#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>
#include <string_view>

namespace wrenlow {

// A text of up to N characters kept inside the value, with a terminating zero; a longer one (a field wider
// than ours in a table another program wrote, or a longer value a caller sets) is kept on the heap. A record
// read into a value made of these allocates nothing, where a std::string allocates for every text longer
// than its own short buffer (15 characters in GCC's library): eight of a person's texts are longer than that.
//
// It reads like a std::string: it converts to std::string_view and to std::string, compares with any text,
// and is assigned from any text.
template <size_t N>
class FieldText {
 public:
  using value_type = char;
  using size_type = size_t;
  using iterator = char*;
  using const_iterator = const char*;
  static constexpr size_t npos = std::string_view::npos;

  FieldText() noexcept { buf_[0] = '\0'; }
  FieldText(std::string_view s) : FieldText() { assign(s.data(), s.size()); }
  FieldText(const char* s) : FieldText(std::string_view(s)) {}
  FieldText(const std::string& s) : FieldText(std::string_view(s)) {}
  FieldText(const FieldText& o) : FieldText(o.view()) {}
  template <size_t M>
  FieldText(const FieldText<M>& o) : FieldText(o.view()) {}
  FieldText(FieldText&& o) noexcept : FieldText() { Take(&o); }
  ~FieldText() {
    if (OnHeap()) delete[] Heap();
  }

  FieldText& operator=(const FieldText& o) {
    if (this != &o) assign(o.data(), o.size());
    return *this;
  }
  FieldText& operator=(FieldText&& o) noexcept {
    if (this != &o) {
      if (OnHeap()) delete[] Heap();
      Take(&o);
    }
    return *this;
  }
  template <size_t M>
  FieldText& operator=(const FieldText<M>& o) {
    return assign(o.data(), o.size());
  }
  FieldText& operator=(std::string_view s) { return assign(s.data(), s.size()); }
  FieldText& operator=(const std::string& s) { return assign(s.data(), s.size()); }
  FieldText& operator=(const char* s) { return *this = std::string_view(s); }
  FieldText& operator=(char c) { return assign(&c, 1); }

  // Sets the value to the n characters at p (which may lie in this value).
  FieldText& assign(const char* p, size_t n) {
    if (n == N && !OnHeap()) {
      // A whole field into a value of its width, the common case: a copy of a size known here. (A text of
      // N characters that lies in this value is this value's own.)
      if (p != buf_) std::memcpy(buf_, p, N);
      buf_[N] = '\0';
    } else if (n <= N) {
      if (OnHeap()) {
        char* old = Heap();  // p may lie in it
        std::memcpy(buf_, p, n);
        delete[] old;
      } else {
        std::memmove(buf_, p, n);
      }
      buf_[n] = '\0';
    } else {
      char* h = new char[n + 1];
      std::memcpy(h, p, n);
      h[n] = '\0';
      if (OnHeap()) delete[] Heap();
      SetHeap(h);
    }
    size_ = static_cast<uint32_t>(n);
    return *this;
  }
  FieldText& assign(std::string_view s) { return assign(s.data(), s.size()); }
  void clear() { assign("", 0); }
  void resize(size_t n, char c = '\0') {
    if (n <= size_) {
      assign(data(), n);
    } else {
      std::string longer(view());
      longer.resize(n, c);
      assign(longer.data(), n);
    }
  }

  size_t size() const { return size_; }
  size_t length() const { return size_; }
  bool empty() const { return size_ == 0; }
  const char* data() const { return OnHeap() ? Heap() : buf_; }
  char* data() { return OnHeap() ? Heap() : buf_; }
  const char* c_str() const { return data(); }
  const char* begin() const { return data(); }
  const char* end() const { return data() + size_; }
  char* begin() { return data(); }
  char* end() { return data() + size_; }
  char operator[](size_t i) const { return data()[i]; }
  char& operator[](size_t i) { return data()[i]; }
  char front() const { return data()[0]; }
  char back() const { return data()[size_ - 1]; }

  std::string_view view() const { return {data(), size_}; }
  std::string str() const { return std::string(data(), size_); }
  operator std::string_view() const noexcept { return view(); }
  operator std::string() const { return str(); }

  std::string substr(size_t pos, size_t n = npos) const { return std::string(view().substr(pos, n)); }
  size_t find(std::string_view s, size_t pos = 0) const { return view().find(s, pos); }
  size_t find(char c, size_t pos = 0) const { return view().find(c, pos); }
  size_t rfind(char c, size_t pos = npos) const { return view().rfind(c, pos); }
  size_t find_first_not_of(std::string_view s, size_t pos = 0) const {
    return view().find_first_not_of(s, pos);
  }
  size_t find_last_not_of(std::string_view s, size_t pos = npos) const {
    return view().find_last_not_of(s, pos);
  }
  size_t find_first_not_of(char c, size_t pos = 0) const { return view().find_first_not_of(c, pos); }
  size_t find_last_not_of(char c, size_t pos = npos) const { return view().find_last_not_of(c, pos); }
  bool starts_with(std::string_view s) const { return view().starts_with(s); }
  int compare(std::string_view s) const { return view().compare(s); }

 private:
  // The bytes that hold a text of up to N characters and its zero, or the address of a longer one.
  static constexpr size_t kBytes = N + 1 < sizeof(char*) ? sizeof(char*) : N + 1;

  bool OnHeap() const { return size_ > N; }
  char* Heap() const {
    char* h;
    std::memcpy(&h, buf_, sizeof h);
    return h;
  }
  void SetHeap(char* h) { std::memcpy(buf_, &h, sizeof h); }
  void Take(FieldText* o) noexcept {
    std::memcpy(buf_, o->buf_, kBytes);
    size_ = o->size_;
    o->size_ = 0;
    o->buf_[0] = '\0';
  }

  // No padding for a pointer's alignment: a person's dozen texts take 270 bytes and a few more.
  char buf_[kBytes];
  uint32_t size_ = 0;
};

template <size_t N>
bool operator==(const FieldText<N>& a, std::string_view b) {
  return a.view() == b;
}
template <size_t N, size_t M>
bool operator==(const FieldText<N>& a, const FieldText<M>& b) {
  return a.view() == b.view();
}
template <size_t N>
std::strong_ordering operator<=>(const FieldText<N>& a, std::string_view b) {
  return a.view() <=> b;
}
template <size_t N, size_t M>
std::strong_ordering operator<=>(const FieldText<N>& a, const FieldText<M>& b) {
  return a.view() <=> b.view();
}

template <size_t N>
std::string operator+(const FieldText<N>& a, std::string_view b) {
  std::string s;
  s.reserve(a.size() + b.size());
  return s.append(a.view()).append(b);
}
template <size_t N>
std::string operator+(std::string_view a, const FieldText<N>& b) {
  std::string s;
  s.reserve(a.size() + b.size());
  return s.append(a).append(b.view());
}
template <size_t N, size_t M>
std::string operator+(const FieldText<N>& a, const FieldText<M>& b) {
  return a + b.view();
}
template <size_t N>
std::string operator+(const FieldText<N>& a, char c) {
  return a + std::string_view(&c, 1);
}
template <size_t N>
std::string operator+(char c, const FieldText<N>& b) {
  return std::string_view(&c, 1) + b;
}

template <size_t N>
std::ostream& operator<<(std::ostream& os, const FieldText<N>& t) {
  return os << t.view();
}

}  // namespace wrenlow
