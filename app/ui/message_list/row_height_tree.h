#pragma once

// Row heights of a long list in a Fenwick tree: the distance from the list's
// start to any row, and the row at any distance, in O(log n), so a chat of
// tens of thousands of messages lays out as fast as a short one.

#include <cstddef>
#include <vector>

namespace velmina {

class RowHeightTree {
public:
    void assign(std::vector<double> heights)
    {
        m_heights = std::move(heights);
        m_tree.assign(m_heights.size() + 1, 0.0);
        for (std::size_t i = 0; i < m_heights.size(); ++i) {
            const std::size_t node = i + 1;
            m_tree[node] += m_heights[i];
            const std::size_t parent = node + (node & (~node + 1));
            if (parent < m_tree.size())
                m_tree[parent] += m_tree[node];
        }
    }
    std::size_t size() const { return m_heights.size(); }
    double at(std::size_t index) const { return m_heights[index]; }
    void set(std::size_t index, double height)
    {
        const double delta = height - m_heights[index];
        m_heights[index] = height;
        for (std::size_t node = index + 1; node < m_tree.size(); node += node & (~node + 1))
            m_tree[node] += delta;
    }
    // The sum of the rows before `index`.
    double before(std::size_t index) const
    {
        double sum = 0;
        for (std::size_t node = index; node > 0; node -= node & (~node + 1))
            sum += m_tree[node];
        return sum;
    }
    double total() const { return before(m_heights.size()); }
    // The row that covers the distance `position` (the last row past the
    // end, 0 before the start); size() for an empty list.
    std::size_t indexAt(double position) const
    {
        if (m_heights.empty())
            return 0;
        std::size_t node = 0;
        std::size_t step = 1;
        while (step * 2 < m_tree.size())
            step *= 2;
        for (; step > 0; step /= 2) {
            const std::size_t next = node + step;
            if (next < m_tree.size() && m_tree[next] <= position) {
                node = next;
                position -= m_tree[next];
            }
        }
        return node < m_heights.size() ? node : m_heights.size() - 1;
    }

private:
    std::vector<double> m_heights;
    std::vector<double> m_tree; // 1-based
};

} // namespace velmina
