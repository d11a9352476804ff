#pragma once
// Work that a worker thread hands to the UI thread (a question to the user)
// and whose answer it reads afterwards. Made on the asker's stack and
// destroyed by the asker once it has run.
class Functor {
public:
    virtual void operator()() = 0;

protected:
    ~Functor() = default;
};

template <class Result>
class RFunctor : public Functor {
public:
    Result result{};

protected:
    ~RFunctor() = default;
};
