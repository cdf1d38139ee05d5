// The comments of a title: pages of approved comments, reply threads opened on demand
// to any depth, spoilers hidden until asked, and the form for signed-in users.
import { useMutation, useQuery, useQueryClient } from '@tanstack/react-query';
import { useState } from 'react';
import { useStore } from 'zustand';
import { authStore, getComments, submitComment } from '../../../core';
import type { Comment } from '../../../core';
import { commentKeys } from '../../../core/comments/commentKeys';
import { useNavigation } from '../../../shell/navigation';
import { colors } from '../../../ui/theme';
import {
  COMMENT_MAX_LENGTH,
  COMMENT_TEXTS,
  canSubmitComment,
  commentDate,
  pagerLine,
  pagerState,
  replyButtonLabel,
  repliesToggleText,
} from './commentRules';
import { ChatCircleTextIcon, EyeIcon, PaperPlaneRightIcon, WarningIcon } from './icons';
import styles from './CommentsSection.module.css';

function useSignedIn(): boolean {
  return useStore(authStore, (state) => state.user !== null);
}

function Switch(props: { label: string; on: boolean; onToggle: () => void }) {
  return (
    <div className={styles.option}>
      <span className={styles.optionLabel}>{props.label}</span>
      <button
        type="button"
        role="switch"
        className={styles.switch}
        aria-label={props.label}
        aria-checked={props.on}
        data-on={props.on}
        onClick={props.onToggle}
      >
        <span className={styles.thumb} />
      </button>
    </div>
  );
}

type SubmitState = { kind: 'idle' } | { kind: 'sending' } | { kind: 'failed'; message: string };

function CommentForm({ slug, parentId }: { slug: string; parentId?: string }) {
  const queryClient = useQueryClient();
  const [text, setText] = useState('');
  const [spoiler, setSpoiler] = useState(false);
  const [anonymous, setAnonymous] = useState(false);
  const [success, setSuccess] = useState<string | null>(null);
  const [state, setState] = useState<SubmitState>({ kind: 'idle' });
  const send = useMutation({
    mutationFn: () =>
      submitComment(slug, {
        body: text,
        isSpoiler: spoiler,
        isAnonymous: anonymous,
        ...(parentId !== undefined ? { parentId } : {}),
      }),
    onMutate: () => setState({ kind: 'sending' }),
    onSuccess: (message) => {
      setText('');
      setSpoiler(false);
      setAnonymous(false);
      setSuccess(message);
      setState({ kind: 'idle' });
      void queryClient.invalidateQueries({ queryKey: commentKeys.title(slug) });
    },
    onError: (error) => setState({ kind: 'failed', message: error.message }),
  });
  const sending = state.kind === 'sending';
  const isReply = parentId !== undefined;
  const sendLabel = isReply ? COMMENT_TEXTS.sendReply : COMMENT_TEXTS.send;
  return (
    <div className={styles.form}>
      <textarea
        className={styles.textBox}
        data-reply={isReply}
        dir="rtl"
        maxLength={COMMENT_MAX_LENGTH}
        aria-label={isReply ? COMMENT_TEXTS.replyLabel : COMMENT_TEXTS.bodyLabel}
        placeholder={isReply ? COMMENT_TEXTS.replyPlaceholder : COMMENT_TEXTS.bodyPlaceholder}
        value={text}
        onChange={(event) => {
          setText(event.target.value);
          setSuccess(null);
        }}
      />
      <div className={styles.options}>
        <Switch
          label={COMMENT_TEXTS.spoilerOption}
          on={spoiler}
          onToggle={() => setSpoiler(!spoiler)}
        />
        <Switch
          label={COMMENT_TEXTS.anonymousOption}
          on={anonymous}
          onToggle={() => setAnonymous(!anonymous)}
        />
      </div>
      <button
        type="button"
        className={styles.send}
        aria-label={sendLabel}
        disabled={!canSubmitComment(text, sending)}
        onClick={() => send.mutate()}
      >
        {sending ? (
          <span className={styles.smallSpinner} aria-hidden="true" />
        ) : (
          <PaperPlaneRightIcon size={18} color={colors.text} aria-hidden="true" />
        )}
        <span>{sendLabel}</span>
      </button>
      {success !== null ? (
        <p className={styles.success} role="status" dir="auto">
          {success}
        </p>
      ) : null}
      {state.kind === 'failed' ? (
        <p className={styles.failure} role="alert" dir="auto">
          {state.message}
        </p>
      ) : null}
    </div>
  );
}

function Spinner() {
  return <div className={styles.spinner} role="progressbar" aria-label="در حال دریافت نظرات" />;
}

function Replies({ slug, comment, depth }: { slug: string; comment: Comment; depth: number }) {
  const replies = useQuery({
    queryKey: commentKeys.replies(slug, comment.id),
    queryFn: () => getComments(slug, 1, comment.id),
  });
  if (replies.data !== undefined) {
    return (
      <>
        {replies.data.items.map((reply) => (
          <CommentView key={reply.id} slug={slug} comment={reply} depth={depth + 1} />
        ))}
      </>
    );
  }
  if (replies.isError) {
    return (
      <p className={styles.failure} dir="auto">
        {replies.error.message}
      </p>
    );
  }
  return (
    <div className={styles.repliesSpinner}>
      <Spinner />
    </div>
  );
}

function CommentView({ slug, comment, depth }: { slug: string; comment: Comment; depth: number }) {
  const signedIn = useSignedIn();
  const { push } = useNavigation();
  const [revealed, setRevealed] = useState(!comment.isSpoiler);
  const [repliesOpen, setRepliesOpen] = useState(false);
  const [replyOpen, setReplyOpen] = useState(false);
  return (
    <article
      className={styles.comment}
      data-depth={depth > 0 ? 'reply' : 'top'}
      aria-label={comment.author.name}
    >
      <div className={styles.head}>
        <span className={styles.date}>{commentDate(comment.createdAt)}</span>
        <span className={styles.author} dir="auto">
          {comment.author.name}
        </span>
      </div>
      {revealed ? (
        <p className={styles.body} dir="auto">
          {comment.body}
        </p>
      ) : (
        <button
          type="button"
          className={styles.spoiler}
          aria-label={COMMENT_TEXTS.revealLabel}
          onClick={() => setRevealed(true)}
        >
          <WarningIcon size={18} color={colors.yellow} aria-hidden="true" />
          <span>{COMMENT_TEXTS.spoilerWarning}</span>
          <EyeIcon size={18} color={colors.yellow} aria-hidden="true" />
        </button>
      )}
      <div className={styles.actions}>
        <button
          type="button"
          className={styles.textButton}
          aria-label={replyButtonLabel(comment.author.name)}
          aria-expanded={signedIn ? replyOpen : undefined}
          onClick={() => (signedIn ? setReplyOpen(!replyOpen) : push('/login'))}
        >
          {COMMENT_TEXTS.reply}
        </button>
        {comment.repliesCount > 0 ? (
          <button
            type="button"
            className={styles.textButton}
            aria-label={COMMENT_TEXTS.showReplies}
            aria-expanded={repliesOpen}
            onClick={() => setRepliesOpen(!repliesOpen)}
          >
            {repliesToggleText(repliesOpen, comment.repliesCount)}
          </button>
        ) : null}
      </div>
      {replyOpen && signedIn ? <CommentForm slug={slug} parentId={comment.id} /> : null}
      {repliesOpen ? <Replies slug={slug} comment={comment} depth={depth} /> : null}
    </article>
  );
}

function PagerButton(props: { label: string; enabled: boolean; onPress: () => void }) {
  return (
    <button
      type="button"
      className={styles.pagerButton}
      disabled={!props.enabled}
      onClick={props.onPress}
    >
      {props.label}
    </button>
  );
}

export function CommentsSection({ slug }: { slug: string }) {
  const signedIn = useSignedIn();
  const { push } = useNavigation();
  const [page, setPage] = useState(1);
  const comments = useQuery({
    queryKey: commentKeys.page(slug, page),
    queryFn: () => getComments(slug, page),
  });
  const pager = pagerState(page, comments.data?.pagination);

  let list;
  if (comments.data !== undefined) {
    list =
      comments.data.items.length > 0 ? (
        comments.data.items.map((comment) => (
          <CommentView key={comment.id} slug={slug} comment={comment} depth={0} />
        ))
      ) : (
        <p className={styles.none}>{COMMENT_TEXTS.none}</p>
      );
  } else if (comments.isError) {
    list = (
      <button type="button" className={styles.retry} onClick={() => void comments.refetch()}>
        {comments.error.message}
        {COMMENT_TEXTS.retrySuffix}
      </button>
    );
  } else {
    list = <Spinner />;
  }

  return (
    <section className={styles.section} aria-label={COMMENT_TEXTS.title}>
      <div className={styles.titleRow}>
        <ChatCircleTextIcon size={23} color={colors.brandLight} aria-hidden="true" />
        <h2 className={styles.title}>{COMMENT_TEXTS.title}</h2>
      </div>
      <p className={styles.intro}>{COMMENT_TEXTS.intro}</p>
      {signedIn ? (
        <CommentForm slug={slug} />
      ) : (
        <button
          type="button"
          className={styles.signIn}
          aria-label={COMMENT_TEXTS.signInLabel}
          onClick={() => push('/login')}
        >
          {COMMENT_TEXTS.signIn}
        </button>
      )}
      <div className={styles.list}>{list}</div>
      {pager.shown && comments.data !== undefined ? (
        <div className={styles.pager}>
          <PagerButton
            label={COMMENT_TEXTS.previous}
            enabled={pager.previousEnabled}
            onPress={() => setPage(page - 1)}
          />
          <span className={styles.pagerLine}>
            {pagerLine(page, comments.data.pagination.lastPage)}
          </span>
          <PagerButton
            label={COMMENT_TEXTS.next}
            enabled={pager.nextEnabled}
            onPress={() => setPage(page + 1)}
          />
        </div>
      ) : null}
    </section>
  );
}
