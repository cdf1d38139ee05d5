import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { MemoryRouter } from 'react-router';
import { afterEach, describe, expect, it } from 'vitest';
import { NavigationProvider, useNavigation } from './navigation';
import { useRoute } from './routeContext';
import { RootStack } from './RootStack';

afterEach(cleanup);

/** A screen with a list that scrolls, and buttons to open the next screens. */
function ListScreen() {
  const { path } = useRoute();
  const { push, back } = useNavigation();
  return (
    <div>
      <div data-testid={`list ${path}`} />
      <button type="button" onClick={() => push('/title/a')}>{`open title ${path}`}</button>
      <button type="button" onClick={() => push('/tv/b')}>{`open channel ${path}`}</button>
      <button type="button" onClick={back}>{`back ${path}`}</button>
    </div>
  );
}

function renderStack() {
  render(
    <MemoryRouter initialEntries={['/television']}>
      <NavigationProvider>
        <RootStack renderScreen={() => <ListScreen />} />
      </NavigationProvider>
    </MemoryRouter>,
  );
}

/** Sets a list's scroll the way the browser does: the position, then its event. */
function scrollList(path: string, top: number) {
  const list = screen.getByTestId(`list ${path}`);
  act(() => {
    list.scrollTop = top;
    list.dispatchEvent(new Event('scroll'));
  });
}

const listTop = (path: string) => screen.getByTestId(`list ${path}`).scrollTop;
const press = (text: string) => fireEvent.click(screen.getByText(text));

describe('scroll of a covered screen', () => {
  it.each([
    { under: '/television', before: [], cover: 'open channel /television' },
    { under: '/title/a', before: ['open title /television'], cover: 'open channel /title/a' },
  ])('is where it was seen last when $under is shown again', ({ under, before, cover }) => {
    renderStack();
    for (const open of before) press(open);
    scrollList(under, 300);
    // A later scroll while it is seen is the one kept.
    scrollList(under, 278);
    press(cover);
    // Its area grew while covered and the browser pulled the list back.
    scrollList(under, 233);
    press('back /tv/b');
    expect(listTop(under)).toBe(278);
  });

  it('leaves alone a list that did not move while covered', () => {
    renderStack();
    scrollList('/television', 120);
    press('open channel /television');
    press('back /tv/b');
    expect(listTop('/television')).toBe(120);
    // The user's own scroll after coming back stays where it is put.
    scrollList('/television', 40);
    expect(listTop('/television')).toBe(40);
  });
});
