#pragma once
// A growable array of plain values held in realloc'd memory. Big arrays live in their own
// mapping, so growing or shrinking one moves its pages instead of copying its bytes: what is
// stored is never copied again, and old and new copies never take memory side by side (a
// vector's regrowth and shrink_to_fit both did, on columns of hundreds of megabytes).
#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>

namespace db {

template <typename T>
class PodArray {
    static_assert(std::is_trivially_copyable_v<T>, "PodArray holds plain values only");

public:
    PodArray() = default;
    // n values of zero.
    explicit PodArray(size_t n) { resize(n); }
    PodArray(const PodArray& other) { append(other.data_, other.size_); }
    PodArray(PodArray&& other) noexcept : data_(other.data_), size_(other.size_), capacity_(other.capacity_) {
        other.data_ = nullptr;
        other.size_ = other.capacity_ = 0;
    }
    PodArray& operator=(const PodArray& other) {
        if (this != &other) {
            size_ = 0;
            append(other.data_, other.size_);
        }
        return *this;
    }
    PodArray& operator=(PodArray&& other) noexcept {
        if (this != &other) {
            std::free(data_);
            data_ = other.data_;
            size_ = other.size_;
            capacity_ = other.capacity_;
            other.data_ = nullptr;
            other.size_ = other.capacity_ = 0;
        }
        return *this;
    }
    ~PodArray() { std::free(data_); }

    size_t size() const { return size_; }
    size_t capacity() const { return capacity_; }
    bool empty() const { return size_ == 0; }
    T* data() { return data_; }
    const T* data() const { return data_; }
    T& operator[](size_t i) { return data_[i]; }
    const T& operator[](size_t i) const { return data_[i]; }
    T& back() { return data_[size_ - 1]; }
    const T& back() const { return data_[size_ - 1]; }
    T* begin() { return data_; }
    T* end() { return data_ + size_; }
    const T* begin() const { return data_; }
    const T* end() const { return data_ + size_; }

    void reserve(size_t n) {
        if (n > capacity_) reallocate(n);
    }
    // New values are zero.
    void resize(size_t n) {
        if (n > capacity_) grow(n);
        if (n > size_) std::memset(static_cast<void*>(data_ + size_), 0, (n - size_) * sizeof(T));
        size_ = n;
    }
    void push_back(T value) {
        if (size_ == capacity_) grow(size_ + 1);
        data_[size_++] = value;
    }
    // values must not point into this array.
    void append(const T* values, size_t n) {
        if (n == 0) return;
        if (size_ + n > capacity_) grow(size_ + n);
        std::memcpy(static_cast<void*>(data_ + size_), values, n * sizeof(T));
        size_ += n;
    }
    void clear() { size_ = 0; }
    void shrink_to_fit() {
        if (capacity_ > size_) reallocate(size_);
    }

private:
    // Geometric, so that appending stays linear overall.
    void grow(size_t needed) { reallocate(std::max({needed, capacity_ * 2, size_t(64 / sizeof(T) + 1)})); }
    void reallocate(size_t n) {
        if (n == 0) {
            std::free(data_);
            data_ = nullptr;
            capacity_ = 0;
            return;
        }
        void* grown = std::realloc(static_cast<void*>(data_), n * sizeof(T));
        if (!grown) throw std::bad_alloc();
        data_ = static_cast<T*>(grown);
        capacity_ = n;
    }

    T* data_ = nullptr;
    size_t size_ = 0;
    size_t capacity_ = 0;
};

}  // namespace db
