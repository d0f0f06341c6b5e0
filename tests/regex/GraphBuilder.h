#pragma once

// Builds node graphs by hand, in the shapes the parser links them, so that
// the nodes and the matcher can be tested without a parser.

#include "Regex.h"

#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

namespace regextest {

template <class Traits>
class GraphBuilder : public BasicPattern<Traits> {
public:
    using Base = BasicPattern<Traits>;
    using Char = typename Traits::Char;
    using String = typename Traits::String;
    using Node = BasicNFANode<Traits>;
    using MatcherType = BasicMatcher<Traits>;

    // A linked chain: its first node and the node after which the next piece goes.
    struct Piece {
        Piece(Node* node) : first(node), last(node) {}
        Piece(Node* head, Node* tail) : first(head), last(tail) {}
        Node* first;
        Node* last;
    };

    explicit GraphBuilder(const String& text = String()) : Base(text) {}

    template <class NodeClass, class... Arguments>
    NodeClass* make(Arguments&&... arguments)
    {
        return this->template createNode<NodeClass>(std::forward<Arguments>(arguments)...);
    }

    // Links the pieces one after another.
    Piece sequence(std::initializer_list<Piece> pieces)
    {
        std::vector<Piece> list(pieces);
        for (std::size_t i = 1; i < list.size(); ++i)
            list[i - 1].last->next = list[i].first;
        return Piece(list.front().first, list.back().last);
    }

    Piece chars(const String& text)
    {
        Piece chain(make<BasicNFACharNode<Traits>>(text.at(0)));
        for (std::size_t i = 1; i < text.size(); ++i) {
            Node* node = make<BasicNFACharNode<Traits>>(text[i]);
            chain.last->next = node;
            chain.last = node;
        }
        return chain;
    }

    Node* charClass(const String& members, bool inverted = false)
    {
        return make<BasicNFAClassNode<Traits>>(members, inverted);
    }

    // The dot: every character but newline and carriage return.
    Node* dot()
    {
        return charClass(String{Char('\n'), Char('\r')}, true);
    }

    Node* digit()
    {
        return charClass(String{Char('0'), Char('1'), Char('2'), Char('3'), Char('4'), Char('5'), Char('6'),
                                Char('7'), Char('8'), Char('9')});
    }

    // A group with index gi (negative for a non-capturing group): head, body, tail.
    Piece group(int gi, Piece body)
    {
        return sequence({make<BasicNFAGroupHeadNode<Traits>>(gi), body, make<BasicNFAGroupTailNode<Traits>>(gi)});
    }

    // Alternatives joined as the parser joins them; gi 0 starts each branch
    // with a sub-start node (top level, look-ahead, atomic group), any other
    // value with that group's head, ending with the group's tail.
    Piece alternation(int gi, std::vector<Piece> branches)
    {
        std::vector<Node*> ends;
        Node* alternatives = nullptr;
        for (auto branch = branches.rbegin(); branch != branches.rend(); ++branch) {
            Node* start = gi == 0 ? static_cast<Node*>(make<BasicNFASubStartNode<Traits>>())
                                  : make<BasicNFAGroupHeadNode<Traits>>(gi);
            Node* accept = make<BasicNFAAcceptNode<Traits>>();
            sequence({start, *branch, accept});
            ends.push_back(accept);
            alternatives = alternatives == nullptr ? start : make<BasicNFAOrNode<Traits>>(start, alternatives);
        }
        Node* joint = make<BasicNFAAcceptNode<Traits>>();
        for (Node* end : ends)
            end->next = joint;
        if (gi == 0)
            return Piece(alternatives, joint);
        return sequence({Piece(alternatives, joint), make<BasicNFAGroupTailNode<Traits>>(gi)});
    }

    Node* lookAhead(Piece body, bool positive)
    {
        Piece chain = sequence({make<BasicNFASubStartNode<Traits>>(), body, make<BasicNFAAcceptNode<Traits>>()});
        return make<BasicNFALookAheadNode<Traits>>(chain.first, positive);
    }

    Node* greedy(Piece atom, int min, int max = kUnboundedRepetition)
    {
        return make<BasicNFAGreedyQuantifierNode<Traits>>(*this, atom.first, min, max);
    }
    Node* lazy(Piece atom, int min, int max = kUnboundedRepetition)
    {
        return make<BasicNFALazyQuantifierNode<Traits>>(*this, atom.first, min, max);
    }
    Node* possessive(Piece atom, int min, int max = kUnboundedRepetition)
    {
        return make<BasicNFAPossessiveQuantifierNode<Traits>>(*this, atom.first, min, max);
    }

    // (?>body): a possessive quantifier once over the body, which ends in an accept.
    Node* atomic(Piece body)
    {
        Piece chain = sequence({make<BasicNFASubStartNode<Traits>>(), body, make<BasicNFAAcceptNode<Traits>>()});
        return possessive(chain, 1, 1);
    }

    // A quantified group: prologue, then the loop node whose body is the group
    // and whose group tail leads back to the loop node.
    Piece groupLoop(int gi, Piece body, int min, int max, int type)
    {
        return loop(gi, group(gi, body), min, max, type);
    }

    // The same over a finished group chain (from its first node to its tail),
    // such as a group with alternatives, whose first node is the alternation.
    Piece loop(int gi, Piece chain, int min, int max, int type)
    {
        auto* prologue = make<BasicNFAGroupLoopPrologueNode<Traits>>(gi);
        auto* loop = make<BasicNFAGroupLoopNode<Traits>>(chain.first, min, max, gi, type);
        prologue->next = loop;
        chain.last->next = loop;
        return Piece(prologue, loop);
    }

    // Completes the graph as compilation does: start node, sub-start, body,
    // end node; groupCount counts group 0. Creates the internal matcher.
    GraphBuilder& finish(Piece body, int groupCount = 1, int nonCapturingCount = 0)
    {
        Piece chain = sequence({make<BasicNFAStartNode<Traits>>(), make<BasicNFASubStartNode<Traits>>(), body,
                                make<BasicNFAEndNode<Traits>>()});
        this->head = chain.first;
        this->groupCount = groupCount;
        this->nonCapIndex = -nonCapturingCount;
        this->analyse();
        this->matcher = std::make_unique<MatcherType>(this, String());
        return *this;
    }

    // A graph whose whole body is the empty sequence: one more neutral sub-start.
    GraphBuilder& finishEmpty(int groupCount = 1)
    {
        return finish(make<BasicNFASubStartNode<Traits>>(), groupCount);
    }

    const Node* headNode() const { return this->head; }
    std::size_t nodeCount() const { return this->nodes.size(); }
    void report(int cursor)
    {
        this->cursor = cursor;
        this->reportSyntaxError();
    }
    bool hasError() const { return this->errorFlag; }
};

using NarrowGraph = GraphBuilder<NarrowRegexTraits>;
using WideGraph = GraphBuilder<WideRegexTraits>;

} // namespace regextest
